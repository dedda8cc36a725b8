import { describe, expect, it } from "vitest";
import { readPcm16Wav } from "../pcm-wav";

interface Chunk {
  id: string;
  bytes: number[];
}

function riff(chunks: Chunk[], form = "WAVE"): ArrayBuffer {
  const body = chunks.flatMap(({ id, bytes }) => {
    const padded = bytes.length % 2 ? [...bytes, 0] : bytes;
    const size = bytes.length;
    return [...[...id].map((c) => c.charCodeAt(0)), size & 0xff, (size >> 8) & 0xff, 0, 0, ...padded];
  });
  const all = [..."RIFF"].map((c) => c.charCodeAt(0));
  all.push(0, 0, 0, 0, ...[...form].map((c) => c.charCodeAt(0)), ...body);
  return new Uint8Array(all).buffer;
}

function fmt(format: number, channels: number, rate: number, bits: number): Chunk {
  const bytes = new Uint8Array(16);
  const view = new DataView(bytes.buffer);
  view.setUint16(0, format, true);
  view.setUint16(2, channels, true);
  view.setUint32(4, rate, true);
  view.setUint16(14, bits, true);
  return { id: "fmt ", bytes: [...bytes] };
}

function samples(...values: number[]): Chunk {
  const bytes = new Uint8Array(values.length * 2);
  const view = new DataView(bytes.buffer);
  values.forEach((value, i) => view.setInt16(2 * i, value, true));
  return { id: "data", bytes: [...bytes] };
}

describe("readPcm16Wav", () => {
  it("reads the samples of 16-bit PCM files and refuses every other file", () => {
    const cases: { what: string; file: ArrayBuffer; expected: { sampleRate: number; channels: number[][] } | null }[] = [
      {
        what: "mono",
        file: riff([fmt(1, 1, 22050, 16), samples(0, 16384, -32768, 32767)]),
        expected: { sampleRate: 22050, channels: [[0, 0.5, -1, 32767 / 32768]] },
      },
      {
        // Interleaved frames; a chunk of odd length before the samples is padded.
        what: "stereo after an odd chunk",
        file: riff([fmt(1, 2, 44100, 16), { id: "LIST", bytes: [1, 2, 3] }, samples(16384, -16384, 0, 8192)]),
        expected: {
          sampleRate: 44100,
          channels: [
            [0.5, 0],
            [-0.5, 0.25],
          ],
        },
      },
      {
        what: "a data chunk longer than the file",
        file: (() => {
          const file = new Uint8Array(riff([fmt(1, 1, 8000, 16), samples(16384, 16384)]));
          new DataView(file.buffer).setUint32(file.length - 8, 1000, true);
          return file.buffer;
        })(),
        expected: { sampleRate: 8000, channels: [[0.5, 0.5]] },
      },
      { what: "floating-point samples", file: riff([fmt(3, 1, 22050, 32), samples(0, 0)]), expected: null },
      { what: "8-bit samples", file: riff([fmt(1, 1, 22050, 8), samples(0)]), expected: null },
      { what: "samples before their format", file: riff([samples(0), fmt(1, 1, 22050, 16)]), expected: null },
      { what: "not a WAVE form", file: riff([fmt(1, 1, 22050, 16), samples(0)], "AVI "), expected: null },
      { what: "not a RIFF file", file: new TextEncoder().encode("ID3 and more").buffer as ArrayBuffer, expected: null },
      { what: "empty", file: new ArrayBuffer(0), expected: null },
    ];
    for (const { what, file, expected } of cases) {
      const wav = readPcm16Wav(file);
      expect(wav && { sampleRate: wav.sampleRate, channels: wav.channels.map((c) => [...c]) }, what).toEqual(expected);
    }
  });
});
