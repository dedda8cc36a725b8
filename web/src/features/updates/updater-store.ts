import { create } from "zustand";
import { checkForUpdate, downloadAndInstallUpdate, relaunchApp, type UpdateInfo } from "./update-commands";
import { updateFailureText, type UpdateStep } from "./update-failure";

export type UpdaterStatus = "idle" | "checking" | "available" | "up-to-date" | "downloading" | "ready" | "error";

export interface UpdaterState {
  status: UpdaterStatus;
  info: UpdateInfo | null;
  progress: number | null;
  /** The French text of the last failure, and the step that failed. */
  error: string | null;
  failedStep: UpdateStep | null;
  promptOpen: boolean;
  check(options?: { silent?: boolean }): Promise<void>;
  install(): Promise<void>;
  relaunch(): Promise<void>;
  dismissPrompt(): void;
  openPrompt(): void;
}

// The install running now. A second click, the prompt and the automatic
// start-up install all share it: the host must never be asked to replace
// the executable twice at once.
let installing: Promise<void> | null = null;

export const updaterStore = create<UpdaterState>()((set, get) => ({
  status: "idle",
  info: null,
  progress: null,
  error: null,
  failedStep: null,
  promptOpen: false,

  async check({ silent = false } = {}) {
    // An installed update waits for the restart; looking again would offer it twice.
    if (["checking", "downloading", "ready"].includes(get().status)) return;
    set({ status: "checking", error: null, failedStep: null });
    try {
      const info = await checkForUpdate();
      set(info ? { status: "available", info } : { status: "up-to-date", info: null });
    } catch (error) {
      set({ status: silent ? "idle" : "error", error: updateFailureText(error, "check"), failedStep: "check" });
    }
  },

  install() {
    if (installing) return installing;
    const { status, info } = get();
    const installable = status === "available" || (status === "error" && info !== null);
    if (!installable) return Promise.resolve();
    set({ status: "downloading", progress: 0, error: null, failedStep: null });
    installing = (async () => {
      try {
        const installed = await downloadAndInstallUpdate((downloaded, total) => {
          set({ progress: total ? Math.round((downloaded * 100) / total) : null });
        });
        set(installed ? { status: "ready", progress: 100 } : { status: "up-to-date", info: null, progress: null });
      } catch (error) {
        set({ status: "error", error: updateFailureText(error, "install"), failedStep: "install" });
      } finally {
        installing = null;
      }
    })();
    return installing;
  },

  async relaunch() {
    await relaunchApp();
  },
  dismissPrompt: () => set({ promptOpen: false }),
  openPrompt: () => set({ promptOpen: true }),
}));
