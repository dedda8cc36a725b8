import { create } from "zustand";
import type { ReportType } from "./feedback-report";

export interface FeedbackDialogState {
  isOpen: boolean;
  step: "choose" | "form";
  type: ReportType;
  open(): void;
  selectType(type: ReportType): void;
  backToMenu(): void;
  close(): void;
}

export const feedbackDialogStore = create<FeedbackDialogState>()((set) => ({
  isOpen: false,
  step: "choose",
  type: "bug",
  open: () => set({ isOpen: true, step: "choose" }),
  selectType: (type) => set({ type, step: "form" }),
  backToMenu: () => set({ step: "choose" }),
  close: () => set({ isOpen: false }),
}));
