import { afterEach, describe, expect, it } from "vitest";

import { installFakeBridge, type FakeBridge } from "../../__tests__/fake-bridge";
import { check, type DownloadEvent } from "../updater";

let fake: FakeBridge | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
});

const update = { rid: 4, available: true, currentVersion: "0.3.0", version: "0.4.0", date: null, body: "Notes" };

// A host that answers at once and reports later on the page's channel, as
// the native updater does.
function updaterHost(script: Record<string, unknown[]>) {
  const handlers: Record<string, (args: unknown) => unknown> = {};
  for (const [name, messages] of Object.entries(script)) {
    handlers[`plugin:updater|${name}`] = (args) => {
      const channel = (args as { onEvent: string }).onEvent;
      setTimeout(() => {
        for (const message of messages) fake!.emit(channel, message);
      }, 0);
      return null;
    };
  }
  return handlers;
}

describe("updater", () => {
  it("check answers the update, or null when the feed has nothing newer", async () => {
    fake = installFakeBridge({ handlers: updaterHost({ check: [{ event: "Answer", data: update }] }) });
    const found = await check();
    expect(found).toMatchObject({ available: true, version: "0.4.0", currentVersion: "0.3.0", body: "Notes" });

    fake.handle("plugin:updater|check", updaterHost({ check: [{ event: "Answer", data: null }] })["plugin:updater|check"]);
    expect(await check()).toBeNull();
  });

  it("passes the download events on, resolves on the answer and stops listening", async () => {
    fake = installFakeBridge({
      handlers: updaterHost({
        check: [{ event: "Answer", data: update }],
        download_and_install: [
          { event: "Started", data: { contentLength: 10 } },
          { event: "Progress", data: { chunkLength: 6 } },
          { event: "Progress", data: { chunkLength: 4 } },
          { event: "Finished" },
          { event: "Answer", data: null },
        ],
      }),
    });
    const found = (await check())!;
    const seen: DownloadEvent[] = [];
    await found.downloadAndInstall((event) => seen.push(event));
    expect(seen.map((e) => e.event)).toEqual(["Started", "Progress", "Progress", "Finished"]);
    const call = fake.calls.find((c) => c.name === "plugin:updater|download_and_install")!;
    const channel = (call.args as { rid: number; onEvent: string }).onEvent;
    expect((call.args as { rid: number }).rid).toBe(4);
    expect(fake.listenerCount(channel)).toBe(0);
  });

  it("rejects with the host's French error", async () => {
    fake = installFakeBridge({
      handlers: updaterHost({
        check: [{ event: "Answer", data: update }],
        install: [{ event: "Error", data: "Mise à jour refusée : la signature ne correspond pas au fichier de mise à jour" }],
      }),
    });
    await expect((await check())!.install()).rejects.toBe("Mise à jour refusée : la signature ne correspond pas au fichier de mise à jour");
  });

  it("rejects at once outside the desktop application", async () => {
    await expect(check()).rejects.toBe("pont de l'application indisponible");
  });
});
