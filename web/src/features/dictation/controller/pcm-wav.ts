// The samples of a 16-bit PCM WAV file, read in the page: the dictation's
// sounds are such files, and handing them to the engine's decoder started a
// media pipeline per sound in the web process, which stayed loaded.

export interface PcmWav {
  sampleRate: number;
  /** One array per channel, samples in [-1, 1). */
  channels: Float32Array<ArrayBuffer>[];
}

const PCM_FORMAT = 1;

/** The file's samples, or null when it is not an uncompressed 16-bit WAV file. */
export function readPcm16Wav(data: ArrayBuffer): PcmWav | null {
  const view = new DataView(data);
  const tag = (offset: number) => (offset + 4 <= view.byteLength ? String.fromCharCode(...new Uint8Array(data, offset, 4)) : "");
  if (tag(0) !== "RIFF" || tag(8) !== "WAVE") return null;
  let format: { channels: number; sampleRate: number } | null = null;
  let offset = 12;
  while (offset + 8 <= view.byteLength) {
    const id = tag(offset);
    const size = view.getUint32(offset + 4, true);
    const body = offset + 8;
    if (id === "fmt " && size >= 16 && body + 16 <= view.byteLength) {
      if (view.getUint16(body, true) !== PCM_FORMAT || view.getUint16(body + 14, true) !== 16) return null;
      format = { channels: view.getUint16(body + 2, true), sampleRate: view.getUint32(body + 4, true) };
    } else if (id === "data") {
      if (!format || format.channels < 1 || format.sampleRate < 1) return null;
      const frames = Math.floor(Math.min(size, view.byteLength - body) / (2 * format.channels));
      const channels = Array.from({ length: format.channels }, () => new Float32Array(frames));
      for (let frame = 0; frame < frames; frame++)
        for (let channel = 0; channel < format.channels; channel++)
          channels[channel][frame] = view.getInt16(body + 2 * (frame * format.channels + channel), true) / 32768;
      return { sampleRate: format.sampleRate, channels };
    }
    // Chunks are padded to an even length.
    offset = body + size + (size % 2);
  }
  return null;
}
