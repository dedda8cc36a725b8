export interface NavItem {
  path: string;
  label: string;
  icon: string;
}

export const NAV_ITEMS: readonly NavItem[] = [
  { path: "/", label: "Accueil", icon: "fa-house" },
  { path: "/documents", label: "Documents", icon: "fa-folder-open" },
  { path: "/dictionary", label: "Dictionnaire", icon: "fa-book-open" },
  { path: "/shortcuts", label: "Raccourcis texte", icon: "fa-rabbit" },
  { path: "/templates", label: "Modèles", icon: "fa-file-lines" },
];

export const SETTINGS_NAV_ITEM: NavItem = { path: "/settings", label: "Paramètres", icon: "fa-gear" };
export const REMOTE_NAV_ITEM: NavItem = { path: "/remote", label: "Télécommande", icon: "fa-tower-broadcast" };
export const HISTORY_NAV_ITEM: NavItem = { path: "/history", label: "Historique", icon: "fa-clock-rotate-left" };

export interface MobileTab extends NavItem {
  testId: string;
}

export const MOBILE_TABS: readonly MobileTab[] = [
  { ...NAV_ITEMS[0], testId: "mobile-tab-home" },
  { ...NAV_ITEMS[1], testId: "mobile-tab-documents" },
  { ...REMOTE_NAV_ITEM, testId: "mobile-tab-remote" },
  { ...SETTINGS_NAV_ITEM, testId: "mobile-tab-settings" },
];

const TITLE_ITEMS: readonly NavItem[] = [...NAV_ITEMS, HISTORY_NAV_ITEM, SETTINGS_NAV_ITEM, REMOTE_NAV_ITEM];
const DOCUMENT_TITLE: NavItem = { path: "/documents", label: "Document", icon: "fa-folder-open" };

export function isNavItemActive(item: Pick<NavItem, "path">, path: string): boolean {
  if (item.path === "/") return path === "/";
  return path === item.path || path.startsWith(`${item.path}/`);
}

/** Matches one document: "/documents/<id>" and nothing deeper. */
const SINGLE_DOCUMENT_PATH = /^\/documents\/[^/]+\/?$/;

export function pageTitleFor(path: string): Pick<NavItem, "label" | "icon"> {
  if (SINGLE_DOCUMENT_PATH.test(path)) return { label: DOCUMENT_TITLE.label, icon: DOCUMENT_TITLE.icon };
  const item = TITLE_ITEMS.find((candidate) => isNavItemActive(candidate, path)) ?? NAV_ITEMS[0];
  return { label: item.label, icon: item.icon };
}

export function hidesNewDocumentButton(path: string): boolean {
  return path === "/settings" || path === "/remote" || path.startsWith("/remote/");
}

/** Detail pages bring their own header and leave the whole height to the content. */
export function isDetailPath(path: string): boolean {
  return /^\/(history|documents)\/[^/]+/.test(path);
}

export function sidebarTestId(path: string): string {
  return path === "/" ? "sidebar-nav-home" : `sidebar-nav${path.replaceAll("/", "-")}`;
}

/** Tabs match exactly, except Documents, which also covers its sub-pages. */
export function isMobileTabActive(tab: Pick<NavItem, "path">, path: string): boolean {
  return tab.path === "/documents" ? isNavItemActive(tab, path) : path === tab.path;
}
