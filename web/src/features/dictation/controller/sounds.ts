// The five short sounds of a dictation, decoded once and played from memory
// through one audio context of the page.
import startUrl from "@/shared/assets/sounds/dictation-start.wav";
import stopUrl from "@/shared/assets/sounds/dictation-stop.wav";
import errorUrl from "@/shared/assets/sounds/dictation-error.wav";
import switchUrl from "@/shared/assets/sounds/mode-switch.wav";
import deliveredUrl from "@/shared/assets/sounds/text-delivered.wav";
import { readPcm16Wav } from "./pcm-wav";

export type DictationSound = "start" | "stop" | "error" | "switch" | "delivered";

export const SOUND_URLS: Readonly<Record<DictationSound, string>> = {
  start: startUrl,
  stop: stopUrl,
  error: errorUrl,
  switch: switchUrl,
  delivered: deliveredUrl,
};

/** The same sound pressed twice in a burst (a bouncing button) plays once. */
export const SOUND_REPEAT_MS = 300;
const GAIN = 0.5;

interface SoundBank {
  context: AudioContext;
  gain: GainNode;
  buffers: Partial<Record<DictationSound, AudioBuffer>>;
  lastPlayed: Partial<Record<DictationSound, number>>;
}

let bank: SoundBank | null = null;
let preloaded = false;

function audioContextClass(): (new () => AudioContext) | null {
  const scope = globalThis as { AudioContext?: new () => AudioContext; webkitAudioContext?: new () => AudioContext };
  return scope.AudioContext ?? scope.webkitAudioContext ?? null;
}

function resumeSuspended(): void {
  if (bank?.context.state === "suspended") void bank.context.resume().catch(() => undefined);
}

// The sounds are 16-bit PCM files, read here; the engine's decoder takes
// any other file.
function decodeSound(context: AudioContext, data: ArrayBuffer): AudioBuffer | Promise<AudioBuffer> {
  const wav = readPcm16Wav(data);
  if (!wav) return context.decodeAudioData(data);
  const buffer = context.createBuffer(wav.channels.length, wav.channels[0].length, wav.sampleRate);
  wav.channels.forEach((samples, channel) => buffer.copyToChannel(samples, channel));
  return buffer;
}

export function preloadDictationSounds(): void {
  if (preloaded) return;
  preloaded = true;
  const Context = audioContextClass();
  if (!Context) return;
  try {
    const context = new Context();
    const gain = context.createGain();
    gain.gain.value = GAIN;
    gain.connect(context.destination);
    bank = { context, gain, buffers: {}, lastPlayed: {} };
  } catch {
    return;
  }
  const target = bank;
  for (const sound of Object.keys(SOUND_URLS) as DictationSound[]) {
    // A sound that cannot be fetched or decoded stays silent; the others play.
    void fetch(SOUND_URLS[sound])
      .then((response) => response.arrayBuffer())
      .then((data) => decodeSound(target.context, data))
      .then((buffer) => {
        target.buffers[sound] = buffer;
      })
      .catch(() => undefined);
  }
  // Browsers keep a context suspended until the user interacts with the page.
  const options = { capture: true, passive: true } as const;
  globalThis.addEventListener?.("pointerdown", resumeSuspended, options);
  globalThis.addEventListener?.("keydown", resumeSuspended, options);
}

export function playDictationSound(sound: DictationSound): void {
  const current = bank;
  const buffer = current?.buffers[sound];
  if (!current || !buffer) return;
  const now = Date.now();
  const last = current.lastPlayed[sound];
  if (last !== undefined && now - last < SOUND_REPEAT_MS) return;
  current.lastPlayed[sound] = now;
  try {
    resumeSuspended();
    const source = current.context.createBufferSource();
    source.buffer = buffer;
    source.connect(current.gain);
    source.start();
  } catch {
    // A sound that cannot play must never stop a dictation.
  }
}

export const playStartSound = () => playDictationSound("start");
export const playStopSound = () => playDictationSound("stop");
export const playErrorSound = () => playDictationSound("error");
export const playSwitchSound = () => playDictationSound("switch");
export const playDeliveredSound = () => playDictationSound("delivered");

/** Tests start from a page that has loaded nothing yet. */
export function resetDictationSoundsForTests(): void {
  bank = null;
  preloaded = false;
}
