import { create } from "zustand";
import type { ShortcutAction } from "./shortcuts";

interface ShortcutFailureState {
  failures: Partial<Record<ShortcutAction, string>>;
  setFailure: (action: ShortcutAction, text: string | null) => void;
}

/** The last registration error of each global shortcut. */
export const shortcutFailureStore = create<ShortcutFailureState>()((set) => ({
  failures: {},
  setFailure: (action, text) =>
    set((state) => {
      if (text !== null) return { failures: { ...state.failures, [action]: text } };
      if (!(action in state.failures)) return state;
      const { [action]: _removed, ...rest } = state.failures;
      return { failures: rest };
    }),
}));

interface ShortcutRecorderState {
  activeId: string | null;
  startRecording: (id: string) => void;
  stopRecording: (id: string) => void;
}

/** At most one recorder listens at a time; a recorder can stop only itself. */
export const shortcutRecorderStore = create<ShortcutRecorderState>()((set) => ({
  activeId: null,
  startRecording: (id) => set({ activeId: id }),
  stopRecording: (id) => set((state) => (state.activeId === id ? { activeId: null } : state)),
}));
