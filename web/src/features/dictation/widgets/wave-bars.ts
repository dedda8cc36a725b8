// The shape of the consultation's level bars: where each bar sits, how much of
// the level it shows, and how its height follows the level.

export type BarTone = "mono" | "mic" | "system";

export interface WaveBar {
  tone: BarTone;
  gain: number;
}

export const RESTING_HEIGHT = 0.1;

const gaussian = (x: number, centre: number, width: number) => Math.exp(-0.5 * ((x - centre) / width) ** 2);
const fraction = (value: number) => value - Math.floor(value);

export function waveBars(barCount: number, dual: boolean): WaveBar[] {
  const count = Math.max(1, Math.floor(barCount));
  return Array.from({ length: count }, (_, i) => {
    const u = count === 1 ? 0.5 : i / (count - 1);
    const jitter = 0.78 + 0.22 * fraction(Math.sin(12.9898 * i + 78.233) * 43758.5453);
    if (!dual) return { tone: "mono", gain: (0.5 + 0.5 * gaussian(u, 0.5, 0.38)) * jitter };
    const mic = i % 2 === 0;
    const g = mic ? gaussian(u, 0, 0.4) : gaussian(u, 1, 0.4);
    return { tone: mic ? "mic" : "system", gain: (0.22 + 0.78 * g) * jitter };
  });
}

const clampLevel = (level: number) => (Number.isFinite(level) ? Math.min(1, Math.max(0, level)) : 0);

/** One animation frame of one bar: quick to rise, slower to fall. */
export function nextBarHeight(current: number, level: number, gain: number): number {
  const target = RESTING_HEIGHT + 0.9 * clampLevel(level) ** 0.58 * gain;
  return current + (target - current) * (target > current ? 0.78 : 0.42);
}
