// The SpeechMike's connection as the screens show it (not persisted).
import { create } from "zustand";
import type { SpeechMikeConnectionStatus, SpeechMikeDetection, SpeechMikeTransport } from "./adapter";

export interface SpeechMikeStoreState {
  status: SpeechMikeConnectionStatus;
  connected: boolean;
  model: string | null;
  productId: number | null;
  transport: SpeechMikeTransport | null;
  message: string | null;
  setDetection: (detection: SpeechMikeDetection) => void;
}

export const speechMikeStore = create<SpeechMikeStoreState>()((set) => ({
  status: "none",
  connected: false,
  model: null,
  productId: null,
  transport: null,
  message: null,
  setDetection: (detection) =>
    set({
      status: detection.status,
      connected: detection.status === "connected" || detection.status === "connected-browser",
      model: detection.device?.model ?? null,
      productId: detection.device?.productId ?? null,
      transport: detection.device?.transport ?? null,
      message: detection.message ?? null,
    }),
}));
