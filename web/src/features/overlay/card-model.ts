// Pure rules of the overlay card: wave bars, preview height, hint line.

export const SOUNDWAVE_BARS = 16;
export const PREVIEW_MIN_HEIGHT = 320;
export const PILL_HEIGHT = 64;

/** Bar levels in 0..1: highest in the middle, every other bar a little lower, so the wave reads as a voice. */
export function soundwaveBarLevels(level: number, count = SOUNDWAVE_BARS): number[] {
  const clamped = Number.isFinite(level) ? Math.min(1, Math.max(0, level)) : 0;
  const centre = (count - 1) / 2;
  return Array.from({ length: count }, (_, i) => {
    const distance = centre === 0 ? 1 : 1 - (0.55 * Math.abs(i - centre)) / centre;
    return clamped * distance * (i % 2 === 0 ? 1 : 0.7);
  });
}

/** The height of the preview card for content of `natural` height in a window of `available` height. */
export function fitPreviewHeight(natural: number, available: number): { height: number; overflowing: boolean } {
  const room = Math.max(available, 0);
  if (natural <= 0) {
    return { height: room >= PREVIEW_MIN_HEIGHT ? PREVIEW_MIN_HEIGHT : Math.min(PILL_HEIGHT, room), overflowing: false };
  }
  const floor = Math.min(PREVIEW_MIN_HEIGHT, room);
  return { height: Math.max(floor, Math.min(natural, room)), overflowing: natural > available };
}

export function isMacUserAgent(userAgent: string): boolean {
  return /Mac|iPhone|iPad/i.test(userAgent);
}

export function formatAcceleratorForDisplay(accelerator: string, mac: boolean): string {
  const text = accelerator.replace("CmdOrCtrl", mac ? "⌘" : "Ctrl").replace("Enter", "⏎");
  return mac ? text.replace(/\+/g, "") : text;
}

export function confirmHintText(mac: boolean): string {
  return `${formatAcceleratorForDisplay("CmdOrCtrl+Enter", mac)} appliquer · ${formatAcceleratorForDisplay("CmdOrCtrl+.", mac)} annuler · SpeechMike F1/F2 · ou dites « applique » / « annule »`;
}

export const EDIT_KIND_LABELS: Readonly<Record<string, string>> = { replace: "Remplacement", insert: "Insertion", delete: "Suppression" };
