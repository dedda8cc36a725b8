import { create } from "zustand";

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface ToastOptions {
  title?: string;
  description?: string;
  variant?: "default" | "destructive" | (string & {});
  action?: ToastAction;
}

export interface ToastEntry extends ToastOptions {
  id: string;
}

interface ToastStoreState {
  toasts: ToastEntry[];
  addToast: (options: ToastOptions) => string;
  removeToast: (id: string) => void;
}

/** A toast with an action gives the user time to reach the button. */
export const TOAST_DURATION_MS = 5_000;
export const TOAST_WITH_ACTION_DURATION_MS = 30_000;

export function toastDuration(options: ToastOptions): number {
  return options.action ? TOAST_WITH_ACTION_DURATION_MS : TOAST_DURATION_MS;
}

export const toastStore = create<ToastStoreState>()((set) => ({
  toasts: [],
  addToast: (options) => {
    const id = crypto.randomUUID();
    set((state) => ({ toasts: [...state.toasts, { ...options, id }] }));
    return id;
  },
  removeToast: (id) => set((state) => ({ toasts: state.toasts.filter((t) => t.id !== id) })),
}));

/** Shows a toast; callable from anywhere, components or not. */
export function toast(options: ToastOptions): string {
  return toastStore.getState().addToast(options);
}
