import { describe, expect, it, vi } from "vitest";
import {
  createShortcutRegistrar,
  NOT_HELD_REASON,
  type GlobalShortcutAction,
  type ShortcutPlugin,
  type ShortcutRegistration,
} from "../shortcut-registrar";

interface Call {
  name: "register" | "unregister" | "isRegistered";
  accelerator: string;
  answer: () => void;
}

/**
 * A plugin whose calls answer only when the test says, in any order; a call
 * takes effect on the host when it is answered.
 */
function fakePlugin(options: { refuse?: string[]; lose?: string[] } = {}) {
  const held = new Set<string>();
  const pending: Call[] = [];
  const sent: string[] = [];
  const call = <T>(name: Call["name"], accelerator: string, effect: () => T) =>
    new Promise<T>((resolve, reject) => {
      sent.push(`${name} ${accelerator}`);
      pending.push({
        name,
        accelerator,
        answer: () => {
          try {
            resolve(effect());
          } catch (error) {
            reject(error);
          }
        },
      });
    });
  const plugin: ShortcutPlugin = {
    register: (accelerator) =>
      call("register", accelerator, () => {
        if (options.refuse?.includes(accelerator)) throw new Error("combinaison déjà utilisée par une autre application");
        if (!options.lose?.includes(accelerator)) held.add(accelerator);
      }),
    unregister: (accelerator) => call("unregister", accelerator, () => void held.delete(accelerator)),
    isRegistered: (accelerator) => call("isRegistered", accelerator, () => held.has(accelerator)),
  };
  /** Answers what is pending, newest first, until nothing more comes. */
  const answerAll = async (order: "newest" | "oldest" = "newest") => {
    for (let round = 0; round < 50; round++) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (pending.length === 0) return;
      const batch = pending.splice(0);
      if (order === "newest") batch.reverse();
      for (const c of batch) c.answer();
    }
    throw new Error("the registrar never settled");
  };
  return { plugin, held, pending, sent, answerAll };
}

const registration = (action: GlobalShortcutAction, accelerator: string): ShortcutRegistration => ({
  action,
  accelerator,
  handler: () => undefined,
});

function reports() {
  return { registered: vi.fn(), failed: vi.fn(), pluginFailed: vi.fn() };
}

describe("createShortcutRegistrar", () => {
  it.each(["newest", "oldest"] as const)(
    "a new set while the old one is in flight ends with the new set held (%s answered first)",
    async (order) => {
      const host = fakePlugin();
      const seen = reports();
      const registrar = createShortcutRegistrar(async () => host.plugin, seen);

      const first = registrar.apply([registration("pushToTalk", "Control+Alt+D"), registration("switchMode", "Control+Shift+M")]);
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(host.pending.length).toBeGreaterThan(0);
      const second = registrar.apply([registration("pushToTalk", "Control+Alt+E"), registration("switchMode", "Control+Shift+M")]);
      // Nothing of the new set goes out before the old set's calls answered.
      const sentBefore = host.sent.length;
      await host.answerAll(order);
      await Promise.all([first, second]);

      expect(host.sent.slice(0, sentBefore).some((c) => c.includes("Alt+E"))).toBe(false);
      expect([...host.held].sort()).toEqual(["Control+Alt+E", "Control+Shift+M"]);
      expect(seen.failed).not.toHaveBeenCalled();
      expect(seen.registered.mock.calls.map(([r]) => r.accelerator).sort()).toEqual(["Control+Alt+E", "Control+Shift+M"]);
    },
  );

  it("reports a refused combination with the host's reason and one found not held after registering", async () => {
    const host = fakePlugin({ refuse: ["Control+Shift+M"], lose: ["Control+Alt+D"] });
    const seen = reports();
    const registrar = createShortcutRegistrar(async () => host.plugin, seen);
    const applied = registrar.apply([
      registration("pushToTalk", "Control+Alt+D"),
      registration("switchMode", "Control+Shift+M"),
      registration("toggleDictation", "Control+Shift+Space"),
    ]);
    await host.answerAll();
    await applied;
    const failures = seen.failed.mock.calls.map(([r, reason]) => [r.action, reason]);
    expect(failures).toEqual([
      ["pushToTalk", NOT_HELD_REASON],
      ["switchMode", "combinaison déjà utilisée par une autre application"],
    ]);
    expect(seen.registered.mock.calls.map(([r]) => r.action)).toEqual(["toggleDictation"]);
  });

  it("clear gives back what was registered, even a set still in flight", async () => {
    const host = fakePlugin();
    const registrar = createShortcutRegistrar(async () => host.plugin, reports());
    const applied = registrar.apply([registration("pushToTalk", "Control+Alt+D")]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    const cleared = registrar.clear();
    await host.answerAll();
    await Promise.all([applied, cleared]);
    expect(host.held.size).toBe(0);
  });

  it("a plugin that cannot load is reported once per set", async () => {
    const seen = reports();
    const registrar = createShortcutRegistrar(() => Promise.reject(new Error("no bridge")), seen);
    await registrar.apply([registration("pushToTalk", "Control+Alt+D")]);
    expect(seen.pluginFailed).toHaveBeenCalledTimes(1);
    await registrar.clear();
  });
});
