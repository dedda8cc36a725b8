import { create } from "zustand";
import type { ReportType } from "./feedback-report";

export interface FeedbackDialogState {
  isOpen: boolean;
  step: "choose" | "form";
  type: ReportType;
  /** Counts the openings: each is a new form. */
  opening: number;
  open(): void;
  selectType(type: ReportType): void;
  backToMenu(): void;
  close(): void;
}

export const feedbackDialogStore = create<FeedbackDialogState>()((set) => ({
  isOpen: false,
  step: "choose",
  type: "bug",
  opening: 0,
  open: () => set(({ opening }) => ({ isOpen: true, step: "choose", opening: opening + 1 })),
  selectType: (type) => set({ type, step: "form" }),
  backToMenu: () => set({ step: "choose" }),
  close: () => set({ isOpen: false }),
}));
