// The audio frames of a recording are complete WAV files of 16 kHz mono
// 16-bit PCM. The backend checks each one before keeping it, so that a
// malformed frame is refused instead of corrupting the assembled recording.

export const SAMPLE_RATE = 16000;
const HEADER_BYTES = 44;

export type WavCheck = { ok: true; pcm: Buffer } | { ok: false; reason: string };

export function readWavChunk(bytes: Buffer): WavCheck {
  if (bytes.length < HEADER_BYTES) return { ok: false, reason: "en-tête WAV incomplet" };
  if (bytes.toString("ascii", 0, 4) !== "RIFF" || bytes.toString("ascii", 8, 12) !== "WAVE") {
    return { ok: false, reason: "pas un fichier WAV" };
  }
  if (bytes.toString("ascii", 12, 16) !== "fmt " || bytes.toString("ascii", 36, 40) !== "data") {
    return { ok: false, reason: "blocs WAV inattendus" };
  }
  const format = bytes.readUInt16LE(20);
  const channels = bytes.readUInt16LE(22);
  const rate = bytes.readUInt32LE(24);
  const bits = bytes.readUInt16LE(34);
  if (format !== 1 || channels !== 1 || rate !== SAMPLE_RATE || bits !== 16) {
    return { ok: false, reason: `format ${format}/${channels} canal(aux)/${rate} Hz/${bits} bits refusé` };
  }
  const dataBytes = bytes.readUInt32LE(40);
  if (dataBytes % 2 !== 0 || HEADER_BYTES + dataBytes !== bytes.length) {
    return { ok: false, reason: "taille des données WAV incohérente" };
  }
  return { ok: true, pcm: bytes.subarray(HEADER_BYTES) };
}

/** A complete WAV file around 16 kHz mono 16-bit PCM bytes. */
export function wavFile(pcm: Buffer): Buffer {
  const header = Buffer.alloc(HEADER_BYTES);
  header.write("RIFF", 0, "ascii");
  header.writeUInt32LE(36 + pcm.length, 4);
  header.write("WAVE", 8, "ascii");
  header.write("fmt ", 12, "ascii");
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(SAMPLE_RATE, 24);
  header.writeUInt32LE(SAMPLE_RATE * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36, "ascii");
  header.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([header, pcm]);
}
