// The one way pages reach the host: window.__TOLVEK_BRIDGE__, which the host
// injects before the page's own scripts. In a plain browser (tests, the web
// build) there is no bridge: `isDesktopShell()` is false and `invoke` rejects.

export type UnlistenFn = () => void;

export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface TolvekBridge {
  invoke(name: string, args?: Record<string, unknown> | ArrayBuffer | ArrayBufferView): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent) => void): UnlistenFn;
  readonly label: string | null;
}

declare global {
  interface Window {
    __TOLVEK_BRIDGE__?: TolvekBridge;
  }
}

export const NO_BRIDGE_ERROR = "pont de l'application indisponible";

export function bridge(): TolvekBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__TOLVEK_BRIDGE__;
}

export function isDesktopShell(): boolean {
  return bridge() !== undefined;
}

// Resolves with the command's JSON value; rejects with its error text (a
// string), exactly once.
export async function invoke<T = unknown>(
  name: string,
  args?: Record<string, unknown> | ArrayBuffer | ArrayBufferView,
): Promise<T> {
  const host = bridge();
  if (!host) throw NO_BRIDGE_ERROR;
  return (await host.invoke(name, args ?? {})) as T;
}

// The shell's own commands: "plugin:<module>|<command>".
export function shellCommand(module: string, command: string): string {
  return `plugin:${module}|${command}`;
}
