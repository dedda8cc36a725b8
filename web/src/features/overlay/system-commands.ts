import { isDesktopApp } from "@/shared/session";
import { invoke, shellCommand } from "@/shared/shell";
import { ZERO_INSETS, type WorkAreaInsets } from "./types";

// Thin wrappers of the host's system commands. Outside the desktop
// application each does nothing or answers its default; a failure is logged
// and never reaches the caller, which has nothing better to do about it.

export type SystemAudioMode = "off" | "duck" | "mute";

const warn = (operation: string, error: unknown) => console.warn(`[tolvek:system] ${operation} KO`, error);

async function quietly(operation: string, run: () => Promise<unknown>): Promise<void> {
  if (!isDesktopApp()) return;
  try {
    await run();
  } catch (error) {
    warn(operation, error);
  }
}

export const setDockVisible = (visible: boolean) => quietly("set_dock_visible", () => invoke("set_dock_visible", { visible }));

export function applySystemAudioDucking(mode: SystemAudioMode): Promise<void> {
  if (mode === "off") return Promise.resolve();
  return quietly("apply_system_audio_ducking", () => invoke("apply_system_audio_ducking", { mode }));
}

export const restoreSystemAudio = () => quietly("restore_system_audio", () => invoke("restore_system_audio"));

const finiteOrZero = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export async function getScreenWorkAreaInsets(): Promise<WorkAreaInsets> {
  if (!isDesktopApp()) return { ...ZERO_INSETS };
  try {
    const raw: Partial<WorkAreaInsets> | null = await invoke("screen_work_area_insets");
    return {
      top: finiteOrZero(raw?.top),
      right: finiteOrZero(raw?.right),
      bottom: finiteOrZero(raw?.bottom),
      left: finiteOrZero(raw?.left),
    };
  } catch (error) {
    warn("screen_work_area_insets", error);
    return { ...ZERO_INSETS };
  }
}

export const setLaunchAtStartup = (enabled: boolean) =>
  quietly("setLaunchAtStartup", () => invoke(shellCommand("autostart", enabled ? "enable" : "disable")));

/** Whether the autostart entry exists; null when the host could not tell. */
export async function isLaunchAtStartupEnabled(): Promise<boolean | null> {
  if (!isDesktopApp()) return false;
  try {
    return (await invoke<boolean>(shellCommand("autostart", "is_enabled"))) === true;
  } catch (error) {
    warn("isLaunchAtStartupEnabled", error);
    return null;
  }
}
