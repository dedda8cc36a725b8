import { Navigate, Route, Routes } from "react-router";
import { DictionaryPage } from "@/features/dictionary";
import { DocumentPage, DocumentsPage } from "@/features/documents";
import { TemplatesPage, TextShortcutsPage } from "@/features/library";
import { DesktopAuthBridgePage, HubAuthCallbackPage, LOGIN_ROUTE_PATHS, LoginPage } from "@/features/login";
import { SettingsPage } from "@/features/settings";
import { HomeWorkspacePage } from "@/features/workspace";
import { ErrorBoundary } from "@/shared/ui";
import { HistoryDetailRoutePage, HistoryRoutePage } from "./history-pages";
import { AppLayout } from "./layout/app-layout";
import { RemotePage } from "./remote-page";

export function AppRoutes() {
  return (
    <Routes>
      <Route path={LOGIN_ROUTE_PATHS.login} element={<LoginPage />} />
      <Route path={LOGIN_ROUTE_PATHS.hubCallback} element={<HubAuthCallbackPage />} />
      <Route path={LOGIN_ROUTE_PATHS.desktopBridge} element={<DesktopAuthBridgePage />} />
      <Route element={<AppLayout />}>
        <Route
          index
          element={
            <ErrorBoundary>
              <HomeWorkspacePage />
            </ErrorBoundary>
          }
        />
        <Route path="/dictionary" element={<DictionaryPage />} />
        <Route path="/history" element={<HistoryRoutePage />} />
        <Route
          path="/history/:id"
          element={
            <ErrorBoundary>
              <HistoryDetailRoutePage />
            </ErrorBoundary>
          }
        />
        <Route path="/documents" element={<DocumentsPage />} />
        <Route
          path="/documents/:id"
          element={
            <ErrorBoundary>
              <DocumentPage />
            </ErrorBoundary>
          }
        />
        <Route path="/templates" element={<TemplatesPage />} />
        <Route path="/shortcuts" element={<TextShortcutsPage />} />
        <Route path="/remote" element={<RemotePage />} />
        <Route path="/settings" element={<SettingsPage />} />
      </Route>
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
