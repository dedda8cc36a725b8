// Where the sound is in a WAV file of 16-bit PCM: the first and the last
// 10 ms window whose level stands above silence. The same reading serves the
// file played into the virtual microphone and the recording a server holds,
// so that their lengths of sound can be compared.
const WINDOW_MS = 10;
// About -34 dB of full scale: the test source is silent between sounds.
const SOUND_RMS = 0.02 * 32768;

function chunksOf(bytes) {
  if (bytes.toString("ascii", 0, 4) !== "RIFF" || bytes.toString("ascii", 8, 12) !== "WAVE") throw new Error("not a WAV file");
  const chunks = new Map();
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = bytes.toString("ascii", at, at + 4);
    // A streamed file (espeak's) may give a length past its end.
    const size = Math.min(bytes.readUInt32LE(at + 4), bytes.length - at - 8);
    chunks.set(id, bytes.subarray(at + 8, at + 8 + size));
    at += 8 + size + (size % 2);
  }
  return chunks;
}

/** { firstMs, lastMs } of the sound (lastMs: the end of its last window), or null for silence. */
export function soundSpan(bytes) {
  const chunks = chunksOf(bytes);
  const format = chunks.get("fmt ");
  const data = chunks.get("data");
  if (!format || !data) throw new Error("WAV file without fmt or data");
  if (format.readUInt16LE(0) !== 1 || format.readUInt16LE(14) !== 16) throw new Error("not 16-bit PCM");
  const channels = format.readUInt16LE(2);
  const rate = format.readUInt32LE(4);
  const frameBytes = 2 * channels;
  const frames = Math.floor(data.length / frameBytes);
  const perWindow = Math.round((rate * WINDOW_MS) / 1000);
  let first = -1;
  let last = -1;
  for (let window = 0; window * perWindow < frames; window += 1) {
    const end = Math.min(frames, (window + 1) * perWindow);
    let sum = 0;
    for (let frame = window * perWindow; frame < end; frame += 1) sum += data.readInt16LE(frame * frameBytes) ** 2;
    if (Math.sqrt(sum / (end - window * perWindow)) < SOUND_RMS) continue;
    if (first < 0) first = window;
    last = window;
  }
  return first < 0 ? null : { firstMs: first * WINDOW_MS, lastMs: (last + 1) * WINDOW_MS };
}
