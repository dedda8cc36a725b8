// A start refused because another workstation dictates: the holder to show and
// the start to run again once the user agrees to take the slot over.
import { create } from "zustand";
import type { Occupant } from "@/shared/model";

export interface OccupancyStealState {
  occupant: Occupant | null;
  resume: (() => void) | null;
  requestSteal: (occupant: Occupant, resume: () => void) => void;
  confirm: () => void;
  cancel: () => void;
}

export const occupancyStealStore = create<OccupancyStealState>()((set, get) => ({
  occupant: null,
  resume: null,
  requestSteal: (occupant, resume) => set({ occupant, resume }),
  confirm: () => {
    const { resume } = get();
    set({ occupant: null, resume: null });
    resume?.();
  },
  cancel: () => set({ occupant: null, resume: null }),
}));
