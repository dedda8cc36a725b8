import { BrowserRouter } from "react-router";
import type { ReactNode } from "react";
import { initSession } from "@/shared/session";
// The documents and history plug into the account moves before the session
// layer starts them.
import "@/features/documents";
import "@/features/history";
import "../wiring/session-documents";
import "../wiring/ambient-consultation";
import { App } from "../app";

/** The main window: starts the session layer, which moves this account's data, and answers the routed page. */
export function startView(): ReactNode {
  void initSession();
  return (
    <BrowserRouter>
      <App />
    </BrowserRouter>
  );
}
