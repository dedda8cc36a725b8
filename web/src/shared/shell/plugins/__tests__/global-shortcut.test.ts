import { afterEach, describe, expect, it } from "vitest";

import { installFakeBridge, type FakeBridge } from "../../__tests__/fake-bridge";
import { isRegistered, register, unregister, type ShortcutEvent } from "../global-shortcut";

let fake: FakeBridge | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
});

// A host that holds registrations by text and refuses what another
// application holds.
function host(taken: string[] = []): FakeBridge {
  const held = new Set<string>();
  return installFakeBridge({
    handlers: {
      "plugin:global-shortcut|register": (args) => {
        const { shortcuts } = args as { shortcuts: string[] };
        const refused = shortcuts.find((s) => taken.includes(s));
        if (refused) throw new Error(`Raccourci « ${refused} » indisponible : combinaison déjà utilisée par une autre application`);
        shortcuts.forEach((s) => held.add(s));
        return null;
      },
      "plugin:global-shortcut|unregister": (args) => {
        (args as { shortcuts: string[] }).shortcuts.forEach((s) => held.delete(s));
        return null;
      },
      "plugin:global-shortcut|is_registered": (args) => held.has((args as { shortcut: string }).shortcut),
    },
  });
}

function channelOf(bridge: FakeBridge, index: number): string {
  const registers = bridge.calls.filter((c) => c.name === "plugin:global-shortcut|register");
  return (registers[index].args as { event: string }).event;
}

describe("global shortcuts", () => {
  it("delivers the host's presses and releases to the handler of that registration only", async () => {
    fake = host();
    const first: ShortcutEvent[] = [];
    const second: ShortcutEvent[] = [];
    await register("Control+Shift+Space", (e) => first.push(e));
    await register(["CmdOrCtrl+Enter", "CmdOrCtrl+."], (e) => second.push(e));

    expect(fake.calls[0].args).toEqual({ shortcuts: ["Control+Shift+Space"], event: channelOf(fake, 0) });
    expect(fake.calls[1].args).toEqual({ shortcuts: ["CmdOrCtrl+Enter", "CmdOrCtrl+."], event: channelOf(fake, 1) });
    expect(channelOf(fake, 0)).not.toBe(channelOf(fake, 1));

    fake.emit(channelOf(fake, 0), { shortcut: "Control+Shift+Space", id: 1, state: "Pressed" });
    fake.emit(channelOf(fake, 0), { shortcut: "Control+Shift+Space", id: 1, state: "Released" });
    fake.emit(channelOf(fake, 1), { shortcut: "CmdOrCtrl+.", id: 3, state: "Pressed" });
    expect(first.map((e) => e.state)).toEqual(["Pressed", "Released"]);
    expect(second).toEqual([{ shortcut: "CmdOrCtrl+.", id: 3, state: "Pressed" }]);
  });

  it("rejects with the host's text and keeps no listener when the registration fails", async () => {
    fake = host(["Ctrl+Shift+M"]);
    await expect(register(["Ctrl+Alt+D", "Ctrl+Shift+M"], () => undefined)).rejects.toBe(
      "Raccourci « Ctrl+Shift+M » indisponible : combinaison déjà utilisée par une autre application",
    );
    expect(fake.listenerCount(channelOf(fake, 0))).toBe(0);
    await expect(isRegistered("Ctrl+Alt+D")).resolves.toBe(false);
  });

  it("stops listening once every shortcut of a registration is unregistered", async () => {
    fake = host();
    await register(["CmdOrCtrl+Enter", "CmdOrCtrl+."], () => undefined);
    const channel = channelOf(fake, 0);
    await unregister("CmdOrCtrl+Enter");
    expect(fake.listenerCount(channel)).toBe(1);
    await expect(isRegistered("CmdOrCtrl+.")).resolves.toBe(true);
    await unregister(["CmdOrCtrl+.", "F9"]);
    expect(fake.listenerCount(channel)).toBe(0);
    expect(fake.calls.at(-1)).toEqual({ name: "plugin:global-shortcut|unregister", args: { shortcuts: ["CmdOrCtrl+.", "F9"] } });
  });

  it("rejects without a host", async () => {
    await expect(register("F5", () => undefined)).rejects.toBe("pont de l'application indisponible");
    await expect(unregister("F5")).rejects.toBe("pont de l'application indisponible");
  });
});
