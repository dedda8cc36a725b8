// The one way pages reach the host: window.__TOLVEK_BRIDGE__, which the host
// injects before the page's own scripts. In a plain browser (tests, the web
// build) there is no bridge: `isDesktopShell()` is false and `invoke` rejects.

import type { CommandAnswers, CommandArgs, CommandName } from "./contract";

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

/** A command of the window shell itself: "plugin:<module>|<command>". */
export type ShellCommandName = `plugin:${string}|${string}`;

type RawArgs = Record<string, unknown> | ArrayBuffer | ArrayBufferView;

// A command whose arguments may all be left out takes them optionally.
type ArgsOf<N extends CommandName> = Record<string, never> extends CommandArgs[N] ? [args?: CommandArgs[N]] : [args: CommandArgs[N]];

// Resolves with the command's JSON value; rejects with its error text (a
// string), exactly once. The host's commands are typed by the bridge
// contract (`contract.ts`): a name, an argument or an answer the host does
// not declare fails the type check.
export function invoke<N extends CommandName>(name: N, ...args: ArgsOf<N>): Promise<CommandAnswers[N]>;
export function invoke<T = unknown>(name: ShellCommandName, args?: RawArgs): Promise<T>;
export async function invoke(name: string, args?: RawArgs): Promise<unknown> {
  const host = bridge();
  if (!host) throw NO_BRIDGE_ERROR;
  return await host.invoke(name, args ?? {});
}

export function shellCommand(module: string, command: string): ShellCommandName {
  return `plugin:${module}|${command}`;
}
