import { describe, expect, it } from "vitest";
import {
  NAV_ITEMS,
  SETTINGS_NAV_ITEM,
  hidesNewDocumentButton,
  isMobileTabActive,
  isNavItemActive,
  pageTitleFor,
  sidebarTestId,
} from "../nav";
import { selectView } from "../view-selection";

const item = (path: string) => ({ path });

describe("isNavItemActive", () => {
  it.each([
    ["/", "/", true],
    ["/", "/documents", false],
    ["/", "", false],
    ["/documents", "/documents", true],
    ["/documents", "/documents/abc", true],
    ["/documents", "/documents/abc/versions", true],
    ["/documents", "/documentsx", false],
    ["/history", "/history/42", true],
    ["/settings", "/settings", true],
    ["/settings", "/settings-old", false],
    ["/remote", "/remote/session", true],
  ])("%s on %s: %s", (path, location, expected) => {
    expect(isNavItemActive(item(path), location)).toBe(expected);
  });
});

describe("pageTitleFor", () => {
  it.each([
    ["/", "Accueil", "fa-house"],
    ["/documents", "Documents", "fa-folder-open"],
    ["/documents/7f3a", "Document", "fa-folder-open"],
    ["/documents/7f3a/history", "Documents", "fa-folder-open"],
    ["/history", "Historique", "fa-clock-rotate-left"],
    ["/history/12", "Historique", "fa-clock-rotate-left"],
    ["/shortcuts", "Raccourcis texte", "fa-rabbit"],
    ["/settings", "Paramètres", "fa-gear"],
    ["/remote", "Télécommande", "fa-tower-broadcast"],
    ["/login", "Accueil", "fa-house"],
    ["/nulle-part", "Accueil", "fa-house"],
  ])("%s is titled %s", (path, label, icon) => {
    expect(pageTitleFor(path)).toEqual({ label, icon });
  });
});

describe("navigation helpers", () => {
  it.each([
    ["/settings", true],
    ["/remote", true],
    ["/remote/pairing", true],
    ["/remotes", false],
    ["/", false],
    ["/documents/1", false],
  ])("hidesNewDocumentButton(%s) is %s", (path, expected) => {
    expect(hidesNewDocumentButton(path)).toBe(expected);
  });

  it("names the sidebar buttons after their paths", () => {
    expect([...NAV_ITEMS, SETTINGS_NAV_ITEM].map((nav) => sidebarTestId(nav.path))).toEqual([
      "sidebar-nav-home",
      "sidebar-nav-documents",
      "sidebar-nav-dictionary",
      "sidebar-nav-shortcuts",
      "sidebar-nav-templates",
      "sidebar-nav-settings",
    ]);
  });

  it.each([
    ["/", "/", true],
    ["/", "/documents", false],
    ["/documents", "/documents/9", true],
    ["/settings", "/settings/x", false],
    ["/remote", "/remote/x", false],
  ])("mobile tab %s on %s: %s", (path, location, expected) => {
    expect(isMobileTabActive(item(path), location)).toBe(expected);
  });
});

describe("selectView", () => {
  it.each([
    ["?view=overlay", "overlay"],
    ["?view=ambient-widget", "ambient-widget"],
    ["", "main"],
    ["?view=", "main"],
    ["?view=Overlay", "main"],
    ["?view=settings", "main"],
    ["?other=1&view=overlay", "overlay"],
  ])("%j renders the %s view", (search, expected) => {
    expect(selectView(search)).toBe(expected);
  });
});
