import { describe, expect, it } from "vitest";
import { normalizeIconClasses } from "../icon-classes";

describe("normalizeIconClasses", () => {
  it.each([
    ["", ""],
    ["   ", "   "],
    ["fa-brands fa-github", "fa-brands fa-github"],
    ["fab fa-apple", "fab fa-apple"],
    ["fa-duotone fa-house", "fa-duotone fa-house fa-solid"],
    ["fa-duotone fa-regular fa-house", "fa-duotone fa-regular fa-house"],
    ["fa-duotone fa-solid fa-gear", "fa-duotone fa-solid fa-gear"],
    ["fa-solid fa-house", "fa-duotone fa-solid fa-house"],
    ["fa-regular fa-lg fa-fw fa-spin fa-circle-notch", "fa-duotone fa-solid fa-circle-notch"],
    ["fa-light fa-2x fa-microphone", "fa-duotone fa-solid fa-microphone"],
    ["fa-solid fa-fw", "fa-duotone fa-solid fa-fw"],
    ["house", "fa-duotone fa-solid fa-house"],
  ])("%j becomes %j", (input, expected) => {
    expect(normalizeIconClasses(input)).toBe(expected);
  });
});
