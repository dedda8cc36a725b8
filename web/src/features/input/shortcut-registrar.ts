// The system-wide shortcuts of the main window, kept registered through the
// global-shortcut plugin as the settings change.
//
// Every plugin call goes through one queue: a set is unregistered and
// registered only once the calls for the set before it have all answered,
// so an unregister of an old set can never arrive after the registration of
// the new one and take it away. A set that a newer one replaced while it
// waited is skipped; what a set registered is then checked with
// is_registered, so a combination that is not actually held shows its
// failure instead of staying silently dead.

export type GlobalShortcutAction = "pushToTalk" | "toggleDictation" | "switchMode" | "toggleAmbient";

export const SHORTCUT_ACTION_TITLES: Readonly<Record<GlobalShortcutAction, string>> = {
  pushToTalk: "Push-to-talk",
  toggleDictation: "Dictée continue",
  switchMode: "Basculer Dictée / Assistant",
  toggleAmbient: "Consultation ambiante",
};

export interface PluginShortcutEvent {
  shortcut: string;
  state: "Pressed" | "Released";
}

export interface ShortcutPlugin {
  register: (accelerator: string, handler: (event: PluginShortcutEvent) => void) => Promise<void>;
  unregister: (accelerator: string) => Promise<void>;
  isRegistered: (accelerator: string) => Promise<boolean>;
}

export interface ShortcutRegistration {
  action: GlobalShortcutAction;
  accelerator: string;
  handler: (event: PluginShortcutEvent) => void;
}

export interface ShortcutRegistrarReports {
  registered: (registration: ShortcutRegistration) => void;
  failed: (registration: ShortcutRegistration, reason: string, error: unknown) => void;
  pluginFailed: (error: unknown) => void;
}

export const NOT_HELD_REASON = "le raccourci n'est plus enregistré";

export interface ShortcutRegistrar {
  /** Replaces the registered set; answers once this set's calls are done (or skipped). */
  apply: (registrations: readonly ShortcutRegistration[]) => Promise<void>;
  /** Gives every combination back. */
  clear: () => Promise<void>;
}

function reasonOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && "message" in error) return String((error as { message: unknown }).message);
  return String(error);
}

export function createShortcutRegistrar(loadPlugin: () => Promise<ShortcutPlugin>, reports: ShortcutRegistrarReports): ShortcutRegistrar {
  let queue: Promise<void> = Promise.resolve();
  let generation = 0;
  // What the plugin may hold for us: everything a set asked for, whether
  // or not its registration answered yet.
  let held: string[] = [];

  const enqueue = (job: () => Promise<void>): Promise<void> => {
    queue = queue.then(job, job);
    return queue;
  };

  const unregisterAll = async (plugin: ShortcutPlugin, accelerators: readonly string[]) => {
    await Promise.all(accelerators.map((accelerator) => plugin.unregister(accelerator).catch(() => undefined)));
  };

  const apply = (registrations: readonly ShortcutRegistration[]) => {
    const mine = ++generation;
    return enqueue(async () => {
      if (mine !== generation) return;
      let plugin: ShortcutPlugin;
      try {
        plugin = await loadPlugin();
      } catch (error) {
        reports.pluginFailed(error);
        return;
      }
      const wanted = registrations.map((r) => r.accelerator);
      await unregisterAll(plugin, [...new Set([...held, ...wanted])]);
      held = [];
      if (mine !== generation) return;
      held = wanted;
      const outcomes = await Promise.all(
        registrations.map((registration) =>
          plugin.register(registration.accelerator, registration.handler).then(
            () => ({ registration, error: null as unknown, ok: true }),
            (error: unknown) => ({ registration, error, ok: false }),
          ),
        ),
      );
      // A newer set is waiting: it takes these away anyway.
      if (mine !== generation) return;
      for (const outcome of outcomes) {
        if (!outcome.ok) {
          reports.failed(outcome.registration, reasonOf(outcome.error), outcome.error);
          continue;
        }
        const stillHeld = await plugin.isRegistered(outcome.registration.accelerator).catch(() => false);
        if (mine !== generation) return;
        if (stillHeld) reports.registered(outcome.registration);
        else reports.failed(outcome.registration, NOT_HELD_REASON, new Error(NOT_HELD_REASON));
      }
    });
  };

  const clear = () => {
    ++generation;
    return enqueue(async () => {
      if (held.length === 0) return;
      const accelerators = held;
      held = [];
      try {
        await unregisterAll(await loadPlugin(), accelerators);
      } catch {
        // Nothing to report: the combinations go with the process anyway.
      }
    });
  };

  return { apply, clear };
}
