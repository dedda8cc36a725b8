// The wave drawn for a record's audio. Its shape comes from the record id, so
// a record always shows the same wave and two records rarely look alike; the
// audio itself is never decoded for it.

export const WAVE_BAR_COUNT = 20;
const FNV_OFFSET_BASIS = 2166136261;
const FNV_PRIME = 16777619;
const UINT32_MAX = 4294967295;

/** 32-bit FNV-1a over the UTF-16 code units of the text. */
export function fnv1a32(text: string): number {
  let hash = FNV_OFFSET_BASIS;
  for (let i = 0; i < text.length; i += 1) {
    hash = Math.imul((hash ^ text.charCodeAt(i)) >>> 0, FNV_PRIME) >>> 0;
  }
  return hash;
}

/** The bar heights, each between 0.18 and 1. */
export function waveValues(id: string, count = WAVE_BAR_COUNT): number[] {
  let state = fnv1a32(id);
  const values: number[] = [];
  for (let i = 0; i < count; i += 1) {
    state = Math.imul((state ^ (i + 1)) >>> 0, FNV_PRIME) >>> 0;
    values.push(0.18 + (0.82 * state) / UINT32_MAX);
  }
  return values;
}

/** Minutes, a colon and two-digit seconds. */
export function formatPlayerTime(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}
