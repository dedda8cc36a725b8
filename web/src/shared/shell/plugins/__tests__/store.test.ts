import { afterEach, describe, expect, it } from "vitest";

import { installFakeBridge, type FakeBridge } from "../../__tests__/fake-bridge";
import { enable, disable, isEnabled } from "../autostart";
import { getStore, load } from "../store";

let fake: FakeBridge | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
});

// A host keeping one store in memory, as the native side answers.
function storeHost(recovered: unknown = null) {
  const data = new Map<string, unknown>();
  const loaded = new Set<string>();
  const arg = (a: unknown) => a as { rid: number; key: string; value: unknown; path: string };
  return {
    "plugin:store|load": (a: unknown) => {
      loaded.add(arg(a).path);
      return { rid: 3, recovered };
    },
    "plugin:store|get_store": (a: unknown) => (loaded.has(arg(a).path) ? 3 : null),
    "plugin:store|get": (a: unknown) => ({ exists: data.has(arg(a).key), value: data.get(arg(a).key) ?? null }),
    "plugin:store|set": (a: unknown) => void data.set(arg(a).key, arg(a).value),
    "plugin:store|delete": (a: unknown) => data.delete(arg(a).key),
    "plugin:store|entries": () => Array.from(data.entries()),
  };
}

describe("store", () => {
  it("addresses the loaded file by its id and tells a stored null from an absent key", async () => {
    fake = installFakeBridge({ handlers: storeHost() });
    expect(await getStore("tolvek-local-library.json")).toBeNull();
    const store = await load("tolvek-local-library.json", { autoSave: true });
    expect(fake.calls[1]).toEqual({
      name: "plugin:store|load",
      args: { path: "tolvek-local-library.json", options: { autoSave: true } },
    });
    await store.set("snapshot:anon:1", { version: 1 });
    await store.set("legacy:snapshot", null);
    expect(await store.get("snapshot:anon:1")).toEqual({ version: 1 });
    expect(await store.get("legacy:snapshot")).toBeNull();
    expect(await store.get("absent")).toBeUndefined();
    expect(await store.delete("legacy:snapshot")).toBe(true);
    expect(await store.entries()).toEqual([["snapshot:anon:1", { version: 1 }]]);
    expect((await getStore("tolvek-local-library.json"))?.rid).toBe(3);
  });

  it("hands the page the report of a file that was set aside", async () => {
    const report = {
      file: "tolvek-local-library.json",
      keptAs: "tolvek-local-library.json.illisible-20250301-090000",
      reason: "contenu JSON invalide",
    };
    fake = installFakeBridge({ handlers: storeHost(report) });
    expect((await load("tolvek-local-library.json")).recovered).toEqual(report);
  });

  it("rejects with the host's text when a change cannot be saved", async () => {
    fake = installFakeBridge({
      handlers: {
        ...storeHost(),
        "plugin:store|set": () => {
          throw new Error("enregistrement impossible de tolvek-local-library.json : disque plein");
        },
      },
    });
    const store = await load("tolvek-local-library.json");
    await expect(store.set("k", 1)).rejects.toBe("enregistrement impossible de tolvek-local-library.json : disque plein");
  });
});

describe("autostart", () => {
  it("switches the entry and reads its state", async () => {
    let enabled = false;
    fake = installFakeBridge({
      handlers: {
        "plugin:autostart|enable": () => void (enabled = true),
        "plugin:autostart|disable": () => void (enabled = false),
        "plugin:autostart|is_enabled": () => enabled,
      },
    });
    await enable();
    expect(await isEnabled()).toBe(true);
    await disable();
    expect(await isEnabled()).toBe(false);
  });
});
