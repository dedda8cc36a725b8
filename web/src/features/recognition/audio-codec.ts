// The byte forms of captured audio: 16 kHz mono 16-bit WAV chunks, their
// base64 text on the wire and on the native bridge, and the level meter.

export const TARGET_SAMPLE_RATE = 16000;
const WAV_HEADER_BYTES = 44;
const LEVEL_GAIN = 10;
const BASE64_SLICE_BYTES = 32768;

/** One complete WAV file: the 44-byte header, then the samples as signed 16-bit little-endian. */
export function encodeWavPcm16(samples: ArrayLike<number>, sampleRate: number): ArrayBuffer {
  const dataBytes = samples.length * 2;
  const buffer = new ArrayBuffer(WAV_HEADER_BYTES + dataBytes);
  const view = new DataView(buffer);
  const ascii = (offset: number, text: string) => {
    for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
  };
  ascii(0, "RIFF");
  view.setUint32(4, 36 + dataBytes, true);
  ascii(8, "WAVE");
  ascii(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, "data");
  view.setUint32(40, dataBytes, true);
  for (let i = 0; i < samples.length; i++) {
    const value = Math.max(-1, Math.min(1, Number(samples[i]) || 0));
    view.setInt16(WAV_HEADER_BYTES + i * 2, Math.trunc(value < 0 ? value * 32768 : value * 32767), true);
  }
  return buffer;
}

/** Standard base64; the bytes go through a character string in 32 KiB slices to bound the argument list. */
export function arrayBufferToBase64(buffer: ArrayBuffer | ArrayBufferView): string {
  const bytes =
    buffer instanceof ArrayBuffer ? new Uint8Array(buffer) : new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  let text = "";
  for (let offset = 0; offset < bytes.length; offset += BASE64_SLICE_BYTES) {
    text += String.fromCharCode.apply(null, bytes.subarray(offset, offset + BASE64_SLICE_BYTES) as unknown as number[]);
  }
  return btoa(text);
}

export function base64ToArrayBuffer(text: string): ArrayBuffer {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

/** A perceptual 0..1 level: the square root keeps quiet speech visible on the meter. */
export function computeAudioLevel(samples: ArrayLike<number>): number {
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i]! * samples[i]!;
  const rms = Math.sqrt(sum / Math.max(1, samples.length));
  return Math.sqrt(Math.min(1, LEVEL_GAIN * rms));
}

export interface NativeLevel {
  level: number;
  mic: number;
  system: number;
}

const numberOr = (value: unknown, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

/** The native level event in either key style (camelCase from the host, snake_case from older hosts). */
export function normalizeNativeLevelPayload(payload: unknown): NativeLevel {
  const p = (typeof payload === "object" && payload !== null ? payload : {}) as Record<string, unknown>;
  const level = numberOr(p.level, 0);
  return {
    level,
    mic: numberOr(p.micLevel, numberOr(p.mic_level, level)),
    system: numberOr(p.sysLevel, numberOr(p.sys_level, 0)),
  };
}
