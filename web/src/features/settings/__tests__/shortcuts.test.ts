import { describe, expect, it } from "vitest";
import { acceleratorFromEvent } from "../shortcuts";
import { defaultPaneFor, findPane, groupSummary, panesForSurface } from "../panes";

const press = (key: string, mods: Partial<Record<"ctrlKey" | "shiftKey" | "altKey" | "metaKey", boolean>> = {}) => ({
  key,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  metaKey: false,
  ...mods,
});

describe("acceleratorFromEvent", () => {
  it.each([
    [press(" ", { ctrlKey: true, shiftKey: true }), "Ctrl+Shift+Space"],
    [press("m", { ctrlKey: true, shiftKey: true }), "Ctrl+Shift+M"],
    [press("d", { metaKey: true, altKey: true, ctrlKey: true }), "Ctrl+Alt+Meta+D"],
    [press("F5"), "F5"],
    [press("Delete", { ctrlKey: true, shiftKey: true }), "Ctrl+Shift+Delete"],
    [press("<", { ctrlKey: true }), "Ctrl+<"],
    [press("é"), "É"],
    [press("Control", { ctrlKey: true }), null],
    [press("Shift", { shiftKey: true, ctrlKey: true }), null],
    [press("Alt", { altKey: true }), null],
    [press("Meta", { metaKey: true }), null],
  ])("%j gives %j", (event, expected) => {
    expect(acceleratorFromEvent(event)).toBe(expected);
  });
});

describe("settings panes", () => {
  it.each([
    [
      "desktop",
      [
        "shortcuts",
        "appearance",
        "language",
        "sounds",
        "updates",
        "microphone",
        "speechmike",
        "overlay",
        "widget",
        "dock",
        "profile",
        "feedback",
      ],
    ],
    ["web", ["appearance", "language", "sounds", "microphone", "speechmike", "profile", "feedback"]],
    ["mobile", ["appearance", "language", "sounds", "microphone", "profile", "feedback"]],
  ] as const)("the %s surface offers its panes in display order", (surface, ids) => {
    expect(panesForSurface(surface).map((pane) => pane.id)).toEqual(ids);
  });

  it("opens on a pane the surface offers", () => {
    expect(defaultPaneFor("desktop")).toBe("shortcuts");
    for (const surface of ["web", "mobile"] as const) {
      expect(defaultPaneFor(surface)).toBe("appearance");
      expect(findPane(surface, "shortcuts")).toBeUndefined();
    }
  });

  it("summarises a group with the labels of its panes on that surface", () => {
    expect(groupSummary("web", "system")).toBe("Microphone · SpeechMike");
    expect(groupSummary("desktop", "account")).toBe("Profil · Feedback");
  });
});
