// Capture in the web view: the microphone (and, when asked, the computer sound
// of a shared screen) through an audio worklet that posts 4,096-sample blocks,
// resampled to 16 kHz and wrapped as WAV chunks. Used outside the desktop, and
// on the desktop when native capture cannot start.
import { computeAudioLevel, encodeWavPcm16, TARGET_SAMPLE_RATE } from "./audio-codec";
import {
  CaptureBase,
  FIRST_FRAME_WATCHDOG_MS,
  KEEP_ALIVE_MS,
  MIC_UNAVAILABLE_TEXT,
  STALL_CHECK_MS,
  STALL_THRESHOLD_MS,
  systemAudioUnavailable,
  type AudioCaptureBackend,
} from "./capture-types";
import { createResampler } from "./resampler";

/** A file of the application: the content security policy admits no blob: worklet. */
export const PCM_RECORDER_WORKLET_URL = "/pcm-recorder-worklet.js";
export const PCM_RECORDER_NAME = "pcm-recorder";
/** What the worklet is asked at the stop, and answers once it has posted the part of a block it held. */
export const PCM_RECORDER_FLUSH = "flush";
export const PCM_RECORDER_FLUSHED = "flushed";
/** How long a stop waits for that answer from a worklet that does not run. */
export const FLUSH_WAIT_MS = 250;

export const MICROPHONE_CONSTRAINTS: MediaTrackConstraints = {
  channelCount: 1,
  sampleRate: 16000,
  echoCancellation: false,
  noiseSuppression: true,
  autoGainControl: true,
};

export const BROWSER_TEXTS = {
  systemAudio:
    "Impossible de capter le son de l’ordinateur dans le navigateur. Partagez l’écran en incluant l’audio, ou utilisez l’application desktop.",
  released:
    "Le microphone a été libéré pendant la dictée (une autre application l’utilise peut-être, par ex. un onglet Chrome avec le micro actif). Fermez cet usage puis réessayez.",
  fallbackFailed: "Le micro sélectionné ne capte aucun son et la bascule a échoué.",
  silent:
    "Aucun son capté par le microphone. Vérifiez qu’il n’est pas coupé, qu’aucune autre application (onglet Chrome avec micro actif, visioconférence…) ne le monopolise, ou choisissez un autre micro dans les Réglages.",
  stalled:
    "La capture du micro s’est interrompue pendant la dictée (Tolvek en arrière-plan, ou une autre app comme Chrome monopolise le micro). La dictée a été arrêtée : fermez le micro des onglets Chrome si besoin, puis réessayez.",
} as const;

export function describeTrack(stream: MediaStream | null): string {
  if (!stream) return "flux fermé";
  const track = stream.getAudioTracks()[0];
  if (!track) return "aucun track audio";
  const settings = track.getSettings?.() ?? {};
  const shown = (value: unknown) => (value === undefined || value === null || value === "" ? "?" : String(value));
  return `« ${shown(track.label)} » muted=${track.muted} enabled=${track.enabled} readyState=${track.readyState} deviceId=${shown(settings.deviceId)} sampleRate=${shown(settings.sampleRate)} channels=${shown(settings.channelCount)}`;
}

export async function openMicrophoneStream(deviceId?: string | null): Promise<MediaStream> {
  const media = globalThis.navigator?.mediaDevices;
  if (!media?.getUserMedia) throw new Error(MIC_UNAVAILABLE_TEXT);
  const attempts: MediaStreamConstraints[] = [];
  if (deviceId) attempts.push({ audio: { ...MICROPHONE_CONSTRAINTS, deviceId: { exact: deviceId } } });
  attempts.push({ audio: { ...MICROPHONE_CONSTRAINTS } }, { audio: true });
  let lastError: unknown;
  for (let k = 0; k < attempts.length; k++) {
    try {
      const stream = await media.getUserMedia(attempts[k]!);
      if (k > 0) {
        console.warn(`[audio] micro demandé introuvable, bascule sur le périphérique par défaut (tentative ${k + 1}/${attempts.length}).`);
      }
      return stream;
    } catch (error) {
      const name = (error as { name?: string } | null)?.name;
      if (name !== "OverconstrainedError" && name !== "NotFoundError") throw error;
      lastError = error;
    }
  }
  throw lastError;
}

export async function captureSystemAudioStream(): Promise<MediaStream | null> {
  const media = globalThis.navigator?.mediaDevices;
  if (!media?.getDisplayMedia) return null;
  try {
    const stream = await media.getDisplayMedia({
      video: { width: 16, height: 16, frameRate: 1 },
      audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
      systemAudio: "include",
      selfBrowserSurface: "exclude",
      monitorTypeSurfaces: "include",
    } as DisplayMediaStreamOptions);
    for (const track of stream.getVideoTracks()) track.stop();
    if (stream.getAudioTracks().length === 0) {
      for (const track of stream.getTracks()) track.stop();
      return null;
    }
    return stream;
  } catch {
    return null;
  }
}

interface Graph {
  mic: MediaStream;
  system: MediaStream | null;
  context: AudioContext;
  node: AudioWorkletNode | null;
  oscillator: OscillatorNode | null;
  timers: Array<ReturnType<typeof setInterval>>;
}

export class BrowserAudioCapture extends CaptureBase implements AudioCaptureBackend {
  private graph: Graph | null = null;
  private framesReceived = 0;
  private lastFrameAt = 0;
  private fallbackTried = false;
  private flushed: (() => void) | null = null;

  async start(deviceId?: string | null, captureSystemAudio = false): Promise<void> {
    this.fallbackTried = false;
    // A start of this capture still in flight is overtaken: whatever it opens is released.
    await this.tearDown();
    if (!(await this.openGraph(deviceId ?? null, captureSystemAudio))) return;
    this.capturing = true;
    this.paused = false;
  }

  async stop(): Promise<void> {
    await this.flush();
    await this.tearDown();
    this.capturing = false;
    this.paused = false;
  }

  pause(): void {
    this.paused = true;
  }

  /** The worklet posts the part of a block it holds (up to 85 ms of speech at 48 kHz), so a stop keeps the last words. */
  private async flush(): Promise<void> {
    const node = this.graph?.node;
    if (!node || !this.capturing || this.paused) return;
    await new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, FLUSH_WAIT_MS);
      this.flushed = () => {
        clearTimeout(timer);
        resolve();
      };
      node.port.postMessage(PCM_RECORDER_FLUSH);
    });
    this.flushed = null;
  }

  resume(): void {
    this.paused = false;
    this.lastFrameAt = Date.now();
  }

  /**
   * Builds the graph; false when a stop or a newer start overtook it meanwhile,
   * in which case nothing it opened stays open.
   */
  private async openGraph(deviceId: string | null, captureSystemAudio: boolean): Promise<boolean> {
    // The generation is taken before the permission prompt, which may last:
    // a stop during it must still win.
    const g = ++this.generation;
    const current = () => g === this.generation;
    const mic = await openMicrophoneStream(deviceId);
    if (!current()) {
      stopTracks(mic);
      return false;
    }
    this.framesReceived = 0;
    this.lastFrameAt = 0;
    console.info("[audio] capture démarrée sur", describeTrack(mic));

    const context = new AudioContext({ latencyHint: "interactive" });
    const graph: Graph = { mic, system: null, context, node: null, oscillator: null, timers: [] };
    this.graph = graph;
    try {
      await context.resume().catch(() => undefined);
      // From here the graph is this.graph: whoever overtakes this start tears it down.
      if (!current()) return false;
      context.onstatechange = () => {
        console.info("[audio] AudioContext state =", context.state);
        if (context.state !== "running" && context.state !== "closed") void context.resume().catch(() => undefined);
      };
      graph.timers.push(
        setInterval(() => {
          if (!current() || this.paused || context.state === "closed" || context.state === "running") return;
          console.info("[audio] keep-alive resume (state was", context.state + ")");
          void context.resume().catch(() => undefined);
        }, KEEP_ALIVE_MS),
      );

      const resampler = createResampler(context.sampleRate, TARGET_SAMPLE_RATE);
      await context.audioWorklet.addModule(PCM_RECORDER_WORKLET_URL);
      if (!current()) return false;
      const source = context.createMediaStreamSource(mic);
      const node = new AudioWorkletNode(context, PCM_RECORDER_NAME);
      graph.node = node;

      if (captureSystemAudio) {
        const system = await captureSystemAudioStream();
        if (!current()) {
          if (system) stopTracks(system);
          return false;
        }
        if (system) {
          graph.system = system;
          context.createMediaStreamSource(system).connect(node);
          console.info("[audio] son système (getDisplayMedia) mixé au micro");
        } else {
          this.callbacks.error?.(systemAudioUnavailable(BROWSER_TEXTS.systemAudio));
        }
      }

      node.port.onmessage = (event: MessageEvent<Float32Array | string>) => {
        if (event.data === PCM_RECORDER_FLUSHED) {
          this.flushed?.();
          return;
        }
        if (!current() || this.paused || typeof event.data === "string") return;
        const block = event.data;
        this.framesReceived += 1;
        this.lastFrameAt = Date.now();
        this.callbacks.level?.(computeAudioLevel(block));
        if (!this.callbacks.data) return;
        const resampled = resampler.process(block);
        if (resampled.length > 0) this.callbacks.data(encodeWavPcm16(resampled, TARGET_SAMPLE_RATE));
      };
      source.connect(node);
      node.connect(context.destination);
      try {
        const oscillator = context.createOscillator();
        const silence = context.createGain();
        oscillator.frequency.value = 1;
        silence.gain.value = 0;
        oscillator.connect(silence).connect(context.destination);
        oscillator.start();
        graph.oscillator = oscillator;
      } catch (error) {
        console.warn("[audio] keep-alive oscillateur KO", error);
      }

      const track = mic.getAudioTracks()[0];
      if (track) {
        track.onmute = () => console.warn("[audio] micro muet", describeTrack(mic));
        track.onunmute = () => console.info("[audio] micro réactivé", describeTrack(mic));
        track.onended = () => {
          console.warn("[audio] micro libéré", describeTrack(mic));
          if (current() && !this.paused) this.callbacks.error?.(new Error(BROWSER_TEXTS.released));
        };
      }
      this.armWatchdogs(g, deviceId, graph);
      return true;
    } catch (error) {
      if (current()) await this.tearDown();
      throw error;
    }
  }

  private armWatchdogs(g: number, deviceId: string | null, graph: Graph): void {
    const current = () => g === this.generation;
    const watchdog = setTimeout(() => {
      if (!current() || this.paused || this.framesReceived > 0) return;
      const description = describeTrack(graph.mic);
      if (deviceId && !this.fallbackTried) {
        this.fallbackTried = true;
        console.warn(`[audio] aucun son du micro sélectionné (${description}) — bascule automatique sur le micro par défaut.`);
        void this.tearDown()
          .then(() => this.openGraph(null, false))
          .catch((error) => {
            console.error("[audio] bascule micro par défaut échouée", error);
            this.callbacks.error?.(new Error(BROWSER_TEXTS.fallbackFailed));
          });
        return;
      }
      console.error(`[audio] aucun son capté après bascule (${description}).`);
      this.callbacks.error?.(new Error(BROWSER_TEXTS.silent));
    }, FIRST_FRAME_WATCHDOG_MS);
    graph.timers.push(watchdog as unknown as ReturnType<typeof setInterval>);
    graph.timers.push(
      setInterval(() => {
        if (!current() || this.paused || this.framesReceived === 0) return;
        const idle = Date.now() - this.lastFrameAt;
        if (idle < STALL_THRESHOLD_MS) return;
        console.error(
          `[audio] flux de capture interrompu depuis ${idle} ms (${describeTrack(graph.mic)}) — graphe audio probablement suspendu (fenêtre en arrière-plan ?).`,
        );
        void this.tearDown();
        this.capturing = false;
        this.callbacks.error?.(new Error(BROWSER_TEXTS.stalled));
      }, STALL_CHECK_MS),
    );
  }

  private async tearDown(): Promise<void> {
    const graph = this.graph;
    this.graph = null;
    this.generation += 1;
    if (!graph) return;
    for (const timer of graph.timers) {
      clearInterval(timer);
      clearTimeout(timer);
    }
    try {
      graph.oscillator?.stop();
      graph.oscillator?.disconnect();
    } catch {
      // already stopped
    }
    if (graph.node) {
      graph.node.port.onmessage = null;
      graph.node.disconnect();
    }
    await graph.context.close().catch(() => undefined);
    for (const stream of [graph.mic, graph.system]) if (stream) stopTracks(stream);
  }
}

function stopTracks(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

export function createBrowserAudioCapture(): BrowserAudioCapture {
  return new BrowserAudioCapture();
}
