// Shortcut strings as the settings keep them ("Ctrl+Alt+D", modifiers
// first), turned into the global-shortcut plugin's accelerators and matched
// against the window's key events.

/** The accelerator text for the global-shortcut plugin; "" for no shortcut. */
export function toAccelerator(shortcut: string | null | undefined): string {
  if (!shortcut) return "";
  return shortcut
    .split("+")
    .map((part) => {
      if (part === "Ctrl") return "Control";
      if (part === "Meta") return "Super";
      if (part === " " || part.toLowerCase() === "space") return "Space";
      return part;
    })
    .join("+");
}

export interface ShortcutKeyEvent {
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** Ctrl, Shift and Alt must be exactly those of the shortcut; Meta is not compared. */
export function matchesShortcut(event: ShortcutKeyEvent, shortcut: string | null | undefined): boolean {
  if (!shortcut) return false;
  const parts = shortcut.split("+");
  const last = parts[parts.length - 1];
  if (event.ctrlKey !== parts.includes("Ctrl")) return false;
  if (event.shiftKey !== parts.includes("Shift")) return false;
  if (event.altKey !== parts.includes("Alt")) return false;
  const key = last === "Space" ? " " : last;
  return event.key === key || event.key.toLowerCase() === key.toLowerCase();
}
