import { Suspense } from "react";
import { Navigate, Route, Routes } from "react-router";
import { LOGIN_ROUTE_PATHS } from "@/features/login";
import { HomeWorkspacePage } from "@/features/workspace";
import { ErrorBoundary } from "@/shared/ui";
import { desktopCallbackTaken, hubCallbackTaken } from "./callback-address";
import { AppLayout } from "./layout/app-layout";
import {
  DesktopAuthBridgePage,
  DictionaryPage,
  DocumentPage,
  DocumentsPage,
  HistoryDetailRoutePage,
  HistoryRoutePage,
  HubAuthCallbackPage,
  LoginPage,
  RemotePage,
  SettingsPage,
  TemplatesPage,
  TextShortcutsPage,
} from "./lazy-pages";

export function AppRoutes() {
  // The pages inside the layout wait for their chunk within it (see the
  // layout's outlet); this one covers the pages outside it.
  return (
    <Suspense fallback={null}>
      <Routes>
        <Route path={LOGIN_ROUTE_PATHS.login} element={<LoginPage />} />
        <Route path={LOGIN_ROUTE_PATHS.hubCallback} element={<HubAuthCallbackPage tokens={hubCallbackTaken()} />} />
        <Route path={LOGIN_ROUTE_PATHS.desktopBridge} element={<DesktopAuthBridgePage callback={desktopCallbackTaken()} />} />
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
    </Suspense>
  );
}
