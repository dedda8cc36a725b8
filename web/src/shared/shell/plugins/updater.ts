// The updater plugin. The host never holds its event loop for the network:
// each command answers at once and reports on a channel, an event sent to
// this window only, whose last message is "Answer" or "Error". Downloads
// also report "Started" (total length, null when unknown), "Progress"
// (each chunk's length) and "Finished".

import { bridge, invoke, NO_BRIDGE_ERROR, shellCommand } from "../core";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

type ChannelMessage = DownloadEvent | { event: "Answer"; data: unknown } | { event: "Error"; data: string };

let channelSerial = 0;

// Runs one command and resolves with its "Answer", passing download events on.
async function runOnChannel<T>(name: string, args: Record<string, unknown>, onEvent?: (event: DownloadEvent) => void): Promise<T> {
  const host = bridge();
  if (!host) throw NO_BRIDGE_ERROR;
  channelSerial += 1;
  const channel = `tolvek-updater-${Date.now().toString(36)}-${channelSerial}`;
  let unlisten: () => void = () => {};
  const done = new Promise<T>((resolve, reject) => {
    unlisten = host.listen(channel, ({ payload }) => {
      const message = payload as ChannelMessage;
      if (message.event === "Answer") resolve(message.data as T);
      else if (message.event === "Error") reject(message.data);
      else onEvent?.(message);
    });
  });
  try {
    await invoke(shellCommand("updater", name), { ...args, onEvent: channel });
    return await done;
  } finally {
    unlisten();
  }
}

interface CheckAnswer {
  rid: number;
  available: boolean;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string;
}

export class Update {
  readonly available: boolean;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string;
  private readonly rid: number;

  constructor(answer: CheckAnswer) {
    this.rid = answer.rid;
    this.available = answer.available;
    this.currentVersion = answer.currentVersion;
    this.version = answer.version;
    this.date = answer.date;
    this.body = answer.body;
  }

  async download(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    await runOnChannel("download", { rid: this.rid }, onEvent);
  }
  /** Installs what `download` fetched, after its signature check. */
  async install(): Promise<void> {
    await runOnChannel("install", { rid: this.rid });
  }
  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    await runOnChannel("download_and_install", { rid: this.rid }, onEvent);
  }
}

/** The newer version of the feed, or null when there is none. */
export async function check(): Promise<Update | null> {
  const answer = await runOnChannel<CheckAnswer | null>("check", {});
  return answer === null ? null : new Update(answer);
}
