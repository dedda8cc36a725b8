// Pages and heavy panels load on demand: the main window's first chunk holds
// the layout frame only, and each page comes with the first visit of its
// route. To make a page lazy, export it from its feature's `lazy.ts` (or an
// app module of its own) and wrap it here; the routes and the layout use the
// wrapped component as they used the page.
import { lazy, type ComponentType } from "react";

/** `pick(module)` of `load()`, as a component that suspends until its chunk has arrived. */
export function lazyPage<M, P extends object>(load: () => Promise<M>, pick: (module: M) => ComponentType<P>) {
  return lazy(async () => ({ default: pick(await load()) }));
}

const documentsPages = () => import("@/features/documents/lazy");
const dictionaryPages = () => import("@/features/dictionary/lazy");
const libraryPages = () => import("@/features/library/lazy");
const loginPages = () => import("@/features/login/lazy");
const onboardingDialog = () => import("@/features/onboarding/lazy");
const settingsPages = () => import("./settings-views");
const historyPages = () => import("./history-pages");
const remotePages = () => import("./remote-page");

export const DocumentsPage = lazyPage(documentsPages, (m) => m.DocumentsPage);
export const DocumentPage = lazyPage(documentsPages, (m) => m.DocumentPage);
export const DictionaryPage = lazyPage(dictionaryPages, (m) => m.DictionaryPage);
export const TemplatesPage = lazyPage(libraryPages, (m) => m.TemplatesPage);
export const TextShortcutsPage = lazyPage(libraryPages, (m) => m.TextShortcutsPage);
export const LoginPage = lazyPage(loginPages, (m) => m.LoginPage);
export const HubAuthCallbackPage = lazyPage(loginPages, (m) => m.HubAuthCallbackPage);
export const DesktopAuthBridgePage = lazyPage(loginPages, (m) => m.DesktopAuthBridgePage);
export const OnboardingDialog = lazyPage(onboardingDialog, (m) => m.OnboardingDialog);
export const SettingsPage = lazyPage(settingsPages, (m) => m.SettingsPage);
export const SettingsPanel = lazyPage(settingsPages, (m) => m.SettingsPanel);
export const HistoryRoutePage = lazyPage(historyPages, (m) => m.HistoryRoutePage);
export const HistoryDetailRoutePage = lazyPage(historyPages, (m) => m.HistoryDetailRoutePage);
export const RemotePage = lazyPage(remotePages, (m) => m.RemotePage);
