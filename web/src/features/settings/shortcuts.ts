export const SHORTCUT_ACTIONS = [
  "pushToTalk",
  "toggleDictation",
  "switchMode",
  "toggleAmbient",
  "toggleRecording",
  "clearTranscript",
  "copyTranscript",
  "insertPunctuation",
  "newParagraph",
] as const;

export type ShortcutAction = (typeof SHORTCUT_ACTIONS)[number];
export type ShortcutMap = Record<ShortcutAction, string>;

export const DEFAULT_SHORTCUTS: Readonly<ShortcutMap> = Object.freeze({
  // Left free by GNOME, KDE and Xfce alike (Xfce's window manager keeps
  // Ctrl+Alt+D for "show desktop"): the same default on every Linux desktop.
  pushToTalk: "Ctrl+Shift+D",
  toggleDictation: "Ctrl+Shift+Space",
  switchMode: "Ctrl+Shift+M",
  toggleAmbient: "Ctrl+Shift+A",
  toggleRecording: "F5",
  clearTranscript: "Ctrl+Shift+Delete",
  copyTranscript: "Ctrl+Shift+C",
  insertPunctuation: "F7",
  newParagraph: "F8",
});

/** Registered system-wide; the other actions act only inside the window. */
export const GLOBAL_SHORTCUT_ACTIONS: readonly ShortcutAction[] = ["pushToTalk", "toggleDictation", "switchMode", "toggleAmbient"];

/**
 * Combinations that the Linux desktops (GNOME, KDE, Xfce) or their input
 * methods keep for themselves: a global shortcut there would never fire.
 */
export const RESERVED_ACCELERATORS: readonly string[] = [
  "Ctrl+Space",
  "Meta+Space",
  "Ctrl+Alt+D",
  "Ctrl+Alt+L",
  "Ctrl+Alt+T",
  "Ctrl+Alt+Delete",
  "Ctrl+Alt+Escape",
  "Ctrl+Alt+ArrowLeft",
  "Ctrl+Alt+ArrowRight",
  "Ctrl+Alt+ArrowUp",
  "Ctrl+Alt+ArrowDown",
  "Alt+F1",
  "Alt+F2",
  "Alt+Tab",
];

export function isReservedAccelerator(text: string): boolean {
  return RESERVED_ACCELERATORS.includes(text);
}

export function isGlobalShortcutAction(action: ShortcutAction): boolean {
  return GLOBAL_SHORTCUT_ACTIONS.includes(action);
}

export const SHORTCUT_LABELS: Readonly<Record<ShortcutAction, string>> = {
  pushToTalk: "Push-to-talk (maintenir)",
  toggleDictation: "Dictée continue (toggle)",
  switchMode: "Basculer Dictée / Assistant",
  toggleAmbient: "Consultation ambiante (toggle)",
  toggleRecording: "Démarrer / Arrêter la dictée",
  clearTranscript: "Effacer la transcription",
  copyTranscript: "Copier la transcription",
  insertPunctuation: "Insérer ponctuation",
  newParagraph: "Nouveau paragraphe",
};

export const DEVICE_BUTTONS = [
  "record",
  "eol",
  "instruction",
  "f1",
  "f2",
  "stop",
  "play",
  "insert",
  "rewind",
  "forward",
  "command",
  "f3",
  "f4",
] as const;

export type DeviceButton = (typeof DEVICE_BUTTONS)[number];
export type DeviceButtonAction = ShortcutAction | "confirmEdit" | "cancelEdit" | "none";
export type DeviceButtonMap = Record<DeviceButton, DeviceButtonAction>;

export const DEVICE_BUTTON_ACTIONS: readonly DeviceButtonAction[] = [...SHORTCUT_ACTIONS, "confirmEdit", "cancelEdit", "none"];

export const DEFAULT_DEVICE_BUTTONS: Readonly<DeviceButtonMap> = Object.freeze({
  record: "pushToTalk",
  eol: "toggleDictation",
  instruction: "switchMode",
  f1: "confirmEdit",
  f2: "cancelEdit",
  stop: "none",
  play: "none",
  insert: "none",
  rewind: "none",
  forward: "none",
  command: "none",
  f3: "none",
  f4: "none",
});

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph", "OS"]);

export interface AcceleratorKeyEvent {
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

/**
 * The accelerator text of a key press ("Ctrl+Shift+M"), or null for a press of
 * a modifier alone, which is not a shortcut yet.
 */
export function acceleratorFromEvent(event: AcceleratorKeyEvent): string | null {
  if (MODIFIER_KEYS.has(event.key) || event.key === "" || event.key === "Dead" || event.key === "Unidentified") return null;
  const parts: string[] = [];
  if (event.ctrlKey) parts.push("Ctrl");
  if (event.shiftKey) parts.push("Shift");
  if (event.altKey) parts.push("Alt");
  if (event.metaKey) parts.push("Meta");
  const key = event.key === " " ? "Space" : event.key.length === 1 ? event.key.toUpperCase() : event.key;
  parts.push(key);
  return parts.join("+");
}
