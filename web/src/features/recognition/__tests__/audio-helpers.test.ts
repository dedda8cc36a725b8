import { describe, expect, it } from "vitest";
import { arrayBufferToBase64, base64ToArrayBuffer, computeAudioLevel, encodeWavPcm16, normalizeNativeLevelPayload } from "../audio-codec";
import { createResampler, designLowPassKernel } from "../resampler";

describe("encodeWavPcm16", () => {
  it("writes the 44-byte header and clamped, truncated samples", () => {
    const wav = encodeWavPcm16([1, -1, 0.5, 2, -3], 16000);
    const view = new DataView(wav);
    const ascii = (at: number) => String.fromCharCode(...new Uint8Array(wav, at, 4));
    expect([ascii(0), ascii(8), ascii(12), ascii(36)]).toEqual(["RIFF", "WAVE", "fmt ", "data"]);
    expect([view.getUint32(4, true), view.getUint32(16, true), view.getUint16(20, true), view.getUint16(22, true)]).toEqual([46, 16, 1, 1]);
    expect([view.getUint32(24, true), view.getUint32(28, true), view.getUint16(32, true), view.getUint16(34, true)]).toEqual([
      16000, 32000, 2, 16,
    ]);
    expect(view.getUint32(40, true)).toBe(10);
    const samples = Array.from({ length: 5 }, (_, i) => view.getInt16(44 + 2 * i, true));
    expect(samples).toEqual([32767, -32768, 16383, 32767, -32768]);
  });
});

describe("base64", () => {
  it("matches standard base64 of fixed bytes and round-trips across the 32 KiB slices", () => {
    const cases: Array<[number[], string]> = [
      [[], ""],
      [[0], "AA=="],
      [[0xff, 0xfe], "//4="],
      [[0x52, 0x49, 0x46, 0x46], "UklGRg=="],
    ];
    for (const [bytes, text] of cases) {
      expect(arrayBufferToBase64(new Uint8Array(bytes).buffer)).toBe(text);
      expect(Array.from(new Uint8Array(base64ToArrayBuffer(text)))).toEqual(bytes);
    }
    const large = new Uint8Array(70_000).map((_, i) => (i * 7) % 256);
    const back = new Uint8Array(base64ToArrayBuffer(arrayBufferToBase64(large)));
    expect(back).toEqual(large);
    expect(arrayBufferToBase64(large)).toBe(Buffer.from(large).toString("base64"));
  });
});

describe("levels", () => {
  it("computeAudioLevel", () => {
    expect(computeAudioLevel(new Float32Array(4096).fill(0.01))).toBeCloseTo(Math.sqrt(0.1), 5);
    expect(computeAudioLevel(new Float32Array(0))).toBe(0);
    expect(computeAudioLevel(new Float32Array(16).fill(0.5))).toBe(1);
  });

  it("normalizeNativeLevelPayload reads both key styles", () => {
    const cases: Array<[unknown, { level: number; mic: number; system: number }]> = [
      [
        { level: 0.4, mic_level: 0.3 },
        { level: 0.4, mic: 0.3, system: 0 },
      ],
      [{ level: 0.2 }, { level: 0.2, mic: 0.2, system: 0 }],
      [
        { level: 0.9, micLevel: 0.1, sysLevel: 0.9, mic_level: 0.5 },
        { level: 0.9, mic: 0.1, system: 0.9 },
      ],
      [
        { level: 0.5, sys_level: 0.5 },
        { level: 0.5, mic: 0.5, system: 0.5 },
      ],
      [null, { level: 0, mic: 0, system: 0 }],
    ];
    for (const [payload, expected] of cases) expect(normalizeNativeLevelPayload(payload)).toEqual(expected);
  });
});

describe("resampler", () => {
  it("48 kHz to 16 kHz: 1366 samples for the first 4096-sample block, then 1365 or 1366 with no drift", () => {
    const resampler = createResampler(48000, 16000);
    const sizes = Array.from({ length: 6 }, () => resampler.process(new Float32Array(4096)).length);
    expect(sizes[0]).toBe(1366);
    // d = 2 after the first block: ceil((4096 - 2) / 3) = 1365, and so on.
    expect(sizes.slice(1, 3)).toEqual([1365, 1365]);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(Math.ceil((6 * 4096) / 3));
    expect(resampler.process(new Float32Array(0))).toHaveLength(0);
  });

  it("passes equal rates through unchanged", () => {
    const input = Float32Array.from([0.1, -0.2, 0.3]);
    const output = createResampler(16000, 16000).process(input);
    expect(Array.from(output)).toEqual(Array.from(input));
    expect(output).not.toBe(input);
  });

  it("keeps a tone continuous across block edges and removes what lies above the new Nyquist", () => {
    const tone = (frequency: number, blocks: number) => {
      const resampler = createResampler(48000, 16000);
      const out: number[] = [];
      for (let b = 0; b < blocks; b++) {
        const block = Float32Array.from({ length: 4096 }, (_, i) => Math.sin((2 * Math.PI * frequency * (b * 4096 + i)) / 48000));
        out.push(...resampler.process(block));
      }
      return out.slice(200);
    };
    const rms = (values: number[]) => Math.sqrt(values.reduce((sum, v) => sum + v * v, 0) / values.length);
    const low = tone(440, 3);
    expect(rms(low)).toBeCloseTo(Math.SQRT1_2, 2);
    // Sample-to-sample steps of a 440 Hz tone at 16 kHz stay below 2π·440/16000.
    const steps = low.slice(1).map((v, i) => Math.abs(v - low[i]!));
    expect(Math.max(...steps)).toBeLessThan(0.18);
    expect(rms(tone(12000, 3))).toBeLessThan(0.01);
  });

  it("designLowPassKernel is symmetric with unit gain", () => {
    const kernel = designLowPassKernel(127, 0.15);
    expect(kernel.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 12);
    expect(kernel[0]).toBeCloseTo(kernel[126]!, 12);
    expect(Math.max(...kernel)).toBe(kernel[63]);
  });
});
