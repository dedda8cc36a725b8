// A stand-in for the host's bridge in unit tests and in the page tests of
// e2e/pages (which bundle this file into a script that runs before the page's
// own): scripted command handlers, recorded calls, and events delivered to the
// page's listeners.
//
//   const fake = installFakeBridge({ label: "overlay", handlers: { get_platform: () => "linux" } });
//   fake.emit("tray-toggle-recording", null);
//   fake.uninstall();
//
// Like the host, a command nobody scripted rejects with
// "Command {name} not found" (unless a fallback answers every such command),
// a handler that throws rejects with its
// message, and "plugin:event|emit" / "emit_to" reach this page's listeners
// (emit_to only when aimed at this page's label).

import type { BridgeEvent, TolvekBridge } from "../core";

export type FakeHandler = (args: unknown) => unknown;

export interface FakeCall {
  name: string;
  args: unknown;
}

export interface FakeBridge {
  readonly calls: FakeCall[];
  readonly emitted: { target: string | null; event: string; payload: unknown }[];
  handle(name: string, handler: FakeHandler): void;
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  uninstall(): void;
}

export interface FakeBridgeOptions {
  label?: string;
  handlers?: Record<string, FakeHandler>;
  /** Answers every command that has no handler, instead of the host's "not found". */
  fallback?: FakeHandler;
}

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function installFakeBridge(options: FakeBridgeOptions = {}): FakeBridge {
  const label = options.label ?? "main";
  const handlers = new Map<string, FakeHandler>(Object.entries(options.handlers ?? {}));
  const listeners = new Map<string, Map<number, (event: BridgeEvent) => void>>();
  const calls: FakeCall[] = [];
  const emitted: FakeBridge["emitted"] = [];
  let nextId = 1;
  const previous = window.__TOLVEK_BRIDGE__;

  const deliver = (event: string, payload: unknown) => {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    for (const [id, handler] of Array.from(forEvent)) handler({ event, id, payload });
  };

  handlers.set("plugin:event|emit", (args) => {
    const { event, payload } = args as { event: string; payload: unknown };
    emitted.push({ target: null, event, payload });
    deliver(event, payload);
    return null;
  });
  handlers.set("plugin:event|emit_to", (args) => {
    const { target, event, payload } = args as { target: string; event: string; payload: unknown };
    emitted.push({ target, event, payload });
    if (target === label) deliver(event, payload);
    return null;
  });
  for (const [name, handler] of Object.entries(options.handlers ?? {})) handlers.set(name, handler);

  const fakeBridge: TolvekBridge = {
    label,
    invoke(name, args) {
      // What crosses the real bridge is JSON: the same copy here.
      const copied = ArrayBuffer.isView(args) || args instanceof ArrayBuffer ? args : JSON.parse(JSON.stringify(args ?? {}));
      calls.push({ name, args: copied });
      const handler = handlers.get(name) ?? options.fallback;
      if (!handler) return Promise.reject(`Command ${name} not found`);
      return new Promise((resolve, reject) => {
        queueMicrotask(() => {
          try {
            Promise.resolve(handler(copied)).then(
              (value) => resolve(value === undefined ? null : value),
              (error) => reject(errorText(error)),
            );
          } catch (error) {
            reject(errorText(error));
          }
        });
      });
    },
    listen(event, handler) {
      const id = nextId++;
      let forEvent = listeners.get(event);
      if (!forEvent) {
        forEvent = new Map();
        listeners.set(event, forEvent);
      }
      forEvent.set(id, handler);
      return () => {
        listeners.get(event)?.delete(id);
      };
    },
  };

  Object.defineProperty(window, "__TOLVEK_BRIDGE__", { value: fakeBridge, configurable: true, writable: true });

  return {
    calls,
    emitted,
    handle(name, handler) {
      handlers.set(name, handler);
    },
    emit: deliver,
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
    uninstall() {
      if (previous) Object.defineProperty(window, "__TOLVEK_BRIDGE__", { value: previous, configurable: true, writable: true });
      else delete (window as { __TOLVEK_BRIDGE__?: TolvekBridge }).__TOLVEK_BRIDGE__;
    },
  };
}
