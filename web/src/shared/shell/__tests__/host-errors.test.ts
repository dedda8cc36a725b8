import { describe, expect, it } from "vitest";

import { hasHostErrorCode, HOST_ERROR_CODES, hostErrorCode, hostErrorText, invoke, type HostErrorCode } from "../index";

const FALLBACK = "L’opération n’a pas abouti.";

describe("host error codes", () => {
  it.each<[string, unknown, HostErrorCode | null]>([
    ["a code with the system's detail", "CLIPBOARD_SET_FAILED: XSetSelectionOwner failed", "CLIPBOARD_SET_FAILED"],
    ["a code alone, in an Error", new Error("TRACKING_UNSUPPORTED"), "TRACKING_UNSUPPORTED"],
    ["a code only named inside the detail", "GET_TEXT_FAILED: after CLIPBOARD_SET_FAILED", "GET_TEXT_FAILED"],
    ["a library's English text", "Error resolving “releases.example”: Name or service not known", null],
    ["a code the contract does not know", "REFOCUS_FAILED: x", null],
    ["the page's own marker", "CLIPBOARD_WRITE_FAILED: NotAllowedError", null],
    ["no text at all", { code: "CLIPBOARD_SET_FAILED" }, null],
  ])("%s", (_label, error, code) => {
    expect(hostErrorCode(error)).toBe(code);
    // Whatever the host or a library wrote, the user reads French from the contract.
    const shown = hostErrorText(error, FALLBACK);
    expect(shown).not.toMatch(/Error|failed|Name or service/);
    if (code === null) expect(shown).toBe(FALLBACK);
    else expect(shown).not.toBe(FALLBACK);
  });

  it("words a chain of codes by the one nearest the cause", () => {
    const held = "COPY_KEY_FAILED: MODIFIER_HELD: une touche de modification reste enfoncée";
    expect(hostErrorCode(held)).toBe("COPY_KEY_FAILED");
    expect(hostErrorText(held, FALLBACK)).toBe(hostErrorText("MODIFIER_HELD", FALLBACK));
    expect(hostErrorText("GET_TEXT_FAILED: after CLIPBOARD_SET_FAILED", FALLBACK)).toBe(hostErrorText("GET_TEXT_FAILED", FALLBACK));
  });

  it("finds a code wrapped in a page's message", () => {
    expect(hasHostErrorCode(new Error("relais : DEEP_TEXT_READ_UNSUPPORTED_FIELD"), "DEEP_TEXT_READ_UNSUPPORTED_FIELD")).toBe(true);
    expect(hasHostErrorCode("GET_VALUE_FAILED: x", "GET_TEXT_FAILED")).toBe(false);
  });

  it("gives every code its own sentence", () => {
    for (const code of HOST_ERROR_CODES) expect(hostErrorText(code, FALLBACK)).toMatch(/^[A-ZÀ-Ý].*\.$/);
  });
});

// Never run: these lines are for the type check, which fails when the
// contract no longer refuses them.
export function refusedByTheContract(): void {
  // @ts-expect-error a command the host does not declare
  void invoke("inject_txt", { text: "x" });
  // @ts-expect-error an argument of the wrong type
  void invoke("inject_text", { text: 3 });
  // @ts-expect-error a required argument left out
  void invoke("inject_text");
  // @ts-expect-error a code the host never sends
  hasHostErrorCode("x", "ACCESSIBILITY_DENIED");
}
