import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { rootErrorHandlers } from "@/shared/ui";

/** Renders a window's view into the page's root, its errors reported through our own handlers. */
export function renderView(container: HTMLElement, view: ReactNode): void {
  createRoot(container, rootErrorHandlers).render(<StrictMode>{view}</StrictMode>);
}
