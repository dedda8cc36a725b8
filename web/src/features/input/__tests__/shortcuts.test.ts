import { describe, expect, it } from "vitest";
import { matchesShortcut, toAccelerator } from "../shortcuts";

describe("toAccelerator", () => {
  it.each([
    ["Ctrl+Shift+Space", "Control+Shift+Space"],
    ["Meta+K", "Super+K"],
    [" ", "Space"],
    ["Ctrl+space", "Control+Space"],
    ["Alt+F4", "Alt+F4"],
    ["", ""],
    [undefined, ""],
  ])("%j → %j", (shortcut, accelerator) => {
    expect(toAccelerator(shortcut)).toBe(accelerator);
  });
});

const key = (k: string, mods: { ctrl?: boolean; shift?: boolean; alt?: boolean; meta?: boolean } = {}) => ({
  key: k,
  ctrlKey: mods.ctrl ?? false,
  shiftKey: mods.shift ?? false,
  altKey: mods.alt ?? false,
  metaKey: mods.meta ?? false,
});

describe("matchesShortcut", () => {
  it.each([
    [key("F5"), "F5", true],
    [key("F5", { meta: true }), "F5", true],
    [key("F5", { ctrl: true }), "F5", false],
    [key("d", { ctrl: true, alt: true }), "Ctrl+Alt+D", true],
    [key("D", { ctrl: true, alt: true, shift: true }), "Ctrl+Alt+D", false],
    [key(" ", { ctrl: true, shift: true }), "Ctrl+Shift+Space", true],
    [key("m", { ctrl: true }), "Ctrl+Shift+M", false],
    [key("F5"), "", false],
  ])("%o against %j is %s", (event, shortcut, expected) => {
    expect(matchesShortcut(event, shortcut)).toBe(expected);
  });
});
