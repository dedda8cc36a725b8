// The user's shortcuts. The key that toggles recording (F5 by default) works
// in the window everywhere; the four other actions are system-wide on the
// desktop, through the global-shortcut plugin, and window keys elsewhere.
import { useEffect, useMemo, useRef } from "react";
import { settingsStore, shortcutFailureStore, type ShortcutMap } from "@/features/settings";
import { isDesktopApp } from "@/shared/session";
import { isGlobalShortcutRegistered, registerGlobalShortcut, unregisterGlobalShortcut } from "@/shared/shell";
import { toast } from "@/shared/ui";
import type { BindingContext } from "./binding-context";
import {
  createShortcutRegistrar,
  SHORTCUT_ACTION_TITLES,
  type GlobalShortcutAction,
  type PluginShortcutEvent,
  type ShortcutPlugin,
  type ShortcutRegistration,
} from "./shortcut-registrar";
import { matchesShortcut, toAccelerator } from "./shortcuts";

const DEFAULT_TOGGLE_AMBIENT = "Ctrl+Shift+A";

const loadPlugin = async (): Promise<ShortcutPlugin> => ({
  register: (accelerator, handler) => registerGlobalShortcut(accelerator, handler),
  unregister: (accelerator) => unregisterGlobalShortcut(accelerator),
  isRegistered: (accelerator) => isGlobalShortcutRegistered(accelerator),
});

function act(context: BindingContext, action: GlobalShortcutAction, state: PluginShortcutEvent["state"]): void {
  if (action === "pushToTalk") {
    if (state === "Pressed") {
      if (context.unifiedPushToTalk) context.unifiedPushToTalk.press();
      else context.pushToTalkDown();
    } else if (context.unifiedPushToTalk) context.unifiedPushToTalk.release();
    else context.pushToTalkUp();
    return;
  }
  if (state !== "Pressed") return;
  if (action === "toggleDictation") context.toggle();
  else if (action === "switchMode") context.switchMode("global");
  else context.ambient?.toggle();
}

function createDesktopRegistrar() {
  const { setFailure } = shortcutFailureStore.getState();
  return createShortcutRegistrar(loadPlugin, {
    registered: ({ accelerator, action }) => {
      console.info(`[tolvek] raccourci enregistré : ${accelerator} (${action})`);
      setFailure(action, null);
    },
    failed: ({ accelerator, action }, reason, error) => {
      const title = SHORTCUT_ACTION_TITLES[action];
      console.error(`[tolvek] enregistrement du raccourci "${title}" (${accelerator}) échoué`, error);
      setFailure(action, reason);
      toast({
        variant: "destructive",
        title: "Raccourci non actif",
        description: `« ${title} » (${accelerator}) n'a pas pu être enregistré : ${reason}`,
      });
    },
    pluginFailed: (error) => console.error("[tolvek] enregistrement raccourcis échoué", error),
  });
}

type Accelerators = Record<GlobalShortcutAction, string>;

function accelerators(shortcuts: Partial<ShortcutMap>): Accelerators {
  return {
    pushToTalk: toAccelerator(shortcuts.pushToTalk),
    toggleDictation: toAccelerator(shortcuts.toggleDictation),
    switchMode: toAccelerator(shortcuts.switchMode),
    toggleAmbient: toAccelerator(shortcuts.toggleAmbient ?? DEFAULT_TOGGLE_AMBIENT),
  };
}

export function useShortcutBindings(context: BindingContext): void {
  const shortcuts = settingsStore((state) => state.shortcuts);
  // The handlers read the latest actions: the layout's actions change with
  // the dictation status, and re-registering the combinations at each
  // change would drop a push-to-talk key the user is holding.
  const latest = useRef(context);
  useEffect(() => {
    latest.current = context;
  }, [context]);

  const toggleRecording = shortcuts.toggleRecording;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!matchesShortcut(event, toggleRecording)) return;
      event.preventDefault();
      latest.current.toggle();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [toggleRecording]);

  const desktop = isDesktopApp();
  const { pushToTalk, toggleDictation, switchMode, toggleAmbient } = accelerators(shortcuts);
  const registrar = useMemo(() => (desktop ? createDesktopRegistrar() : null), [desktop]);

  useEffect(() => {
    if (!registrar) return;
    const wanted: Accelerators = { pushToTalk, toggleDictation, switchMode, toggleAmbient };
    const registrations: ShortcutRegistration[] = (Object.keys(wanted) as GlobalShortcutAction[])
      .filter((action) => wanted[action] !== "")
      .map((action) => ({
        action,
        accelerator: wanted[action],
        handler: (event: PluginShortcutEvent) => {
          console.info(
            `[tolvek] événement raccourci : ${wanted[action]} (${action}) ${event.state} — reçu du plugin comme "${event.shortcut}"`,
          );
          act(latest.current, action, event.state);
        },
      }));
    for (const { action, accelerator } of registrations)
      console.info(
        `[tolvek] enregistrement du raccourci "${SHORTCUT_ACTION_TITLES[action]}" → accélérateur envoyé au plugin : "${accelerator}"`,
      );
    void registrar.apply(registrations);
  }, [registrar, pushToTalk, toggleDictation, switchMode, toggleAmbient]);

  useEffect(() => {
    if (!registrar) return;
    return () => void registrar.clear();
  }, [registrar]);

  useEffect(() => {
    if (desktop) return;
    let held = false;
    const onKeyDown = (event: KeyboardEvent) => {
      const { shortcuts: now } = settingsStore.getState();
      const context = latest.current;
      if (matchesShortcut(event, now.pushToTalk)) {
        event.preventDefault();
        if (held || event.repeat) return;
        held = true;
        if (context.unifiedPushToTalk) context.unifiedPushToTalk.press();
        else context.pushToTalkDown();
      } else if (matchesShortcut(event, now.toggleDictation)) {
        event.preventDefault();
        context.toggle();
      } else if (matchesShortcut(event, now.switchMode)) {
        event.preventDefault();
        context.switchMode("global");
      } else if (matchesShortcut(event, now.toggleAmbient)) {
        event.preventDefault();
        context.ambient?.toggle();
      }
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (!held || !(event.key === " " || !event.ctrlKey)) return;
      held = false;
      if (latest.current.unifiedPushToTalk) latest.current.unifiedPushToTalk.release();
      else latest.current.pushToTalkUp();
    };
    // The key's release goes to whichever window has the focus then: a held
    // push-to-talk is given up when ours loses it.
    const onBlur = () => {
      if (!held) return;
      held = false;
      if (latest.current.unifiedPushToTalk) latest.current.unifiedPushToTalk.cancel();
      else latest.current.pushToTalkUp();
    };
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("keyup", onKeyUp);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("keyup", onKeyUp);
      window.removeEventListener("blur", onBlur);
      onBlur();
    };
  }, [desktop]);
}
