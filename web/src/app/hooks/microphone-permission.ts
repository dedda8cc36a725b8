export type MicPermissionState = "unknown" | "requesting" | "granted" | "denied" | "prompt" | "unsupported";

/** "1" once this browser granted the microphone; removed when a request is refused. */
export const MIC_GRANTED_KEY = "tolvek_mic_granted";

export interface MicPermissionEnvironment {
  getUserMedia?: (constraints: MediaStreamConstraints) => Promise<MediaStream>;
  queryPermission?: () => Promise<string>;
  storage: Pick<Storage, "getItem" | "setItem" | "removeItem"> | null;
}

export function browserMicEnvironment(): MicPermissionEnvironment {
  const media = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
  const permissions = typeof navigator !== "undefined" ? navigator.permissions : undefined;
  let storage: Storage | null;
  try {
    storage = window.localStorage;
  } catch {
    storage = null;
  }
  return {
    getUserMedia: media?.getUserMedia ? (constraints) => media.getUserMedia(constraints) : undefined,
    queryPermission: permissions?.query ? async () => (await permissions.query({ name: "microphone" as PermissionName })).state : undefined,
    storage,
  };
}

/**
 * Tracks whether a phone browser may use the microphone. Requests and checks
 * never overlap; storage failures count as "not granted before".
 */
export class MicPermissionTracker {
  private state: MicPermissionState = "unknown";
  private busy = false;

  constructor(
    private readonly env: MicPermissionEnvironment,
    private readonly onState: (state: MicPermissionState) => void,
  ) {}

  get current(): MicPermissionState {
    return this.state;
  }

  private set(state: MicPermissionState) {
    this.state = state;
    this.onState(state);
  }

  private grantedBefore(): boolean {
    try {
      return this.env.storage?.getItem(MIC_GRANTED_KEY) === "1";
    } catch {
      return false;
    }
  }

  private remember(granted: boolean) {
    try {
      if (granted) this.env.storage?.setItem(MIC_GRANTED_KEY, "1");
      else this.env.storage?.removeItem(MIC_GRANTED_KEY);
    } catch {
      // only a hint for the next visit
    }
  }

  async request(mode: "explicit" | "probe" = "explicit"): Promise<void> {
    const getUserMedia = this.env.getUserMedia;
    if (!getUserMedia) {
      this.set("unsupported");
      return;
    }
    if (this.busy) return;
    this.busy = true;
    try {
      if (mode === "explicit" && this.state !== "granted") this.set("requesting");
      const stream = await getUserMedia({ audio: true });
      for (const track of stream.getTracks()) track.stop();
      this.remember(true);
      this.set("granted");
    } catch (error) {
      const name = (error as { name?: unknown } | null)?.name;
      if (mode === "probe") {
        this.set("prompt");
      } else if (name === "NotAllowedError" || name === "SecurityError") {
        this.remember(false);
        this.set("denied");
      } else {
        this.set("prompt");
      }
    } finally {
      this.busy = false;
    }
  }

  async check(reason: "mount" | "resume"): Promise<void> {
    if (this.busy) return;
    if (!this.env.getUserMedia) {
      this.set("unsupported");
      return;
    }
    this.busy = true;
    let answer: string;
    try {
      answer = (await this.env.queryPermission?.()) ?? "unknown";
    } catch {
      answer = "unknown";
    } finally {
      this.busy = false;
    }
    if (answer === "denied") {
      this.set("denied");
      return;
    }
    if (answer === "granted") {
      this.remember(true);
      this.set("granted");
      return;
    }
    if (this.state === "denied") return;
    if (this.grantedBefore()) {
      if (reason === "resume" && this.state === "granted") return;
      await this.request("probe");
      return;
    }
    if (reason === "mount") await this.request("explicit");
    else if (this.state !== "granted") this.set("prompt");
  }
}
