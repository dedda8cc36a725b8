// Windowed-sinc resampling of the browser capture to 16 kHz. The filter state
// (126 past samples, the last filtered sample, the fractional read position)
// carries across blocks, so block edges add no discontinuity.

export const RESAMPLER_TAPS = 127;
export const RESAMPLER_CUTOFF_RATIO = 0.47;

export interface Resampler {
  process(block: Float32Array): Float32Array;
  reset(): void;
}

const sinc = (x: number) => (x === 0 ? 1 : Math.sin(Math.PI * x) / (Math.PI * x));

/** A Hann-windowed low-pass kernel normalised to unit gain; `cutoff` in cycles per input sample. */
export function designLowPassKernel(taps: number, cutoff: number): Float64Array {
  const kernel = new Float64Array(taps);
  const middle = (taps - 1) / 2;
  let sum = 0;
  for (let i = 0; i < taps; i++) {
    const window = taps > 1 ? 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (taps - 1)) : 1;
    kernel[i] = 2 * cutoff * sinc(2 * cutoff * (i - middle)) * window;
    sum += kernel[i]!;
  }
  for (let i = 0; i < taps; i++) kernel[i]! /= sum;
  return kernel;
}

export function createResampler(inputRate: number, outputRate: number): Resampler {
  if (inputRate === outputRate) {
    return { process: (block) => block.slice(), reset: () => undefined };
  }
  const step = inputRate / outputRate;
  const cutoff = Math.min(0.45, (RESAMPLER_CUTOFF_RATIO * outputRate) / inputRate);
  const kernel = designLowPassKernel(RESAMPLER_TAPS, cutoff);
  const history = RESAMPLER_TAPS - 1;
  let kept = new Float32Array(history);
  let lastFiltered = 0;
  let position = 0;

  return {
    process(block) {
      const n = block.length;
      if (n === 0) return new Float32Array(0);
      const padded = new Float32Array(history + n);
      padded.set(kept);
      padded.set(block, history);
      const filtered = new Float64Array(n + 1);
      filtered[0] = lastFiltered;
      for (let y = 0; y < n; y++) {
        let acc = 0;
        for (let w = 0; w < RESAMPLER_TAPS; w++) acc += kernel[w]! * padded[y + history - w]!;
        filtered[y + 1] = acc;
      }
      const count = Math.max(0, Math.ceil((n - position) / step));
      const out = new Float32Array(count);
      for (let j = 0; j < count; j++) {
        const t = position + j * step;
        const index = Math.floor(t);
        const frac = t - index;
        out[j] = filtered[index]! * (1 - frac) + (filtered[index + 1] ?? filtered[index]!) * frac;
      }
      position = position + count * step - n;
      kept = padded.slice(padded.length - history);
      lastFiltered = filtered[n]!;
      return out;
    },
    reset() {
      kept = new Float32Array(history);
      lastFiltered = 0;
      position = 0;
    },
  };
}
