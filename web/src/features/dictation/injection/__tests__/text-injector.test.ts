import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { ClipboardTextInjector, CLIPBOARD_WRITE_FAILED, createTextInjector, DesktopTextInjector, InjectionTargetLostError } from "../index";

const DICTATED = "Patient âgé de 52 ans, fièvre à 39 °C, SpO₂ 97 %.";

let fake: FakeBridge | undefined;
let warn: ReturnType<typeof vi.spyOn>;

// The web clipboard as the page sees it; `refusal` makes every write fail.
function installClipboard(refusal?: unknown) {
  const written: string[] = [];
  const writeText = vi.fn(async (text: string) => {
    if (refusal !== undefined) throw refusal;
    written.push(text);
  });
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  return { written, writeText };
}

beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  fake?.uninstall();
  fake = undefined;
  delete (navigator as { clipboard?: unknown }).clipboard;
  vi.restoreAllMocks();
});

describe("createTextInjector", () => {
  it("injects at the caret in the desktop application and copies elsewhere", () => {
    expect(createTextInjector()).toBeInstanceOf(ClipboardTextInjector);
    fake = installFakeBridge();
    expect(createTextInjector()).toBeInstanceOf(DesktopTextInjector);
  });
});

describe("DesktopTextInjector.inject on the desktop", () => {
  const cases: { host: string; answer: () => unknown; report?: unknown; error: string | null }[] = [
    {
      host: "saw the application fetch the text",
      answer: () => ({ delivery: "pasted", clipboardRestored: true }),
      report: { delivery: "pasted", clipboardRestored: true },
      error: null,
    },
    {
      host: "left the text on the clipboard",
      answer: () => ({ delivery: "left-on-clipboard", clipboardRestored: false }),
      report: { delivery: "left-on-clipboard", clipboardRestored: false },
      error: null,
    },
    {
      host: "could not put the user's clipboard back",
      answer: () => ({ delivery: "pasted", clipboardRestored: false }),
      report: { delivery: "pasted", clipboardRestored: false },
      error: null,
    },
    // An answer the host never gives claims nothing.
    { host: "answers null", answer: () => null, report: { delivery: "unconfirmed", clipboardRestored: false }, error: null },
    {
      host: "fails the typing fallback",
      answer: () => {
        throw "XTEST_UNAVAILABLE: pas d'extension XTest";
      },
      error: "XTEST_UNAVAILABLE: pas d'extension XTest",
    },
  ];

  it.each(cases)("when the host $host", async ({ answer, report, error }) => {
    fake = installFakeBridge({ handlers: { inject_text: answer } });
    const delivery = new DesktopTextInjector().inject(DICTATED);
    if (error === null) await expect(delivery).resolves.toEqual(report);
    else {
      const caught = await delivery.catch((e: unknown) => e);
      expect(caught).toBeInstanceOf(Error);
      expect((caught as Error).message).toBe(error);
    }
    expect(fake.calls).toEqual([{ name: "inject_text", args: { text: DICTATED } }]);
  });

  it("sends the text only for the window noted, and tells a lost or own window from other failures", async () => {
    const refusals = [
      { host: "TARGET_CHANGED: la fenêtre de la dictée n'a plus le focus", reason: "moved" },
      { host: "OWN_WINDOW: une fenêtre de Tolvek a le focus", reason: "own" },
    ];
    for (const { host, reason } of refusals) {
      fake?.uninstall();
      fake = installFakeBridge({
        handlers: {
          injection_target: () => ({ window: 41943041, own: false }),
          inject_text: () => {
            throw host;
          },
        },
      });
      const injector = new DesktopTextInjector();
      const target = await injector.noteTarget();
      expect(target).toEqual({ window: 41943041, own: false });
      const caught = await injector.inject(DICTATED, target).catch((e: unknown) => e);
      expect(caught).toBeInstanceOf(InjectionTargetLostError);
      expect((caught as InjectionTargetLostError).reason).toBe(reason);
      expect(fake.calls.at(-1)).toEqual({ name: "inject_text", args: { text: DICTATED, target: 41943041 } });
    }
    fake?.uninstall();
    fake = installFakeBridge({ handlers: { injection_target: () => null } });
    expect(await new DesktopTextInjector().noteTarget()).toBeNull();
  });

  it("does nothing with an empty text", async () => {
    fake = installFakeBridge({ handlers: { inject_text: () => ({ delivery: "pasted", clipboardRestored: true }) } });
    await new DesktopTextInjector().inject("");
    expect(fake.calls).toEqual([]);
  });
});

describe("copying to the web clipboard", () => {
  // The desktop injector falls back to the clipboard when the page has lost
  // the host; both injectors must then behave alike.
  const injectors = [
    { name: "ClipboardTextInjector", make: () => new ClipboardTextInjector() },
    { name: "DesktopTextInjector outside the application", make: () => new DesktopTextInjector() },
  ];

  it.each(injectors)("$name copies the text as it is", async ({ make }) => {
    const clipboard = installClipboard();
    expect(await make().inject(DICTATED)).toEqual({ delivery: "copied", clipboardRestored: false });
    expect(clipboard.written).toEqual([DICTATED]);
  });

  it.each(injectors)("$name leaves the clipboard alone for an empty text", async ({ make }) => {
    const clipboard = installClipboard();
    await make().inject("");
    expect(clipboard.writeText).not.toHaveBeenCalled();
  });

  it.each(injectors)("$name reports a refused write as an error", async ({ make }) => {
    installClipboard(new DOMException("Document is not focused.", "NotAllowedError"));
    const caught = await make()
      .inject(DICTATED)
      .catch((e: unknown) => e);
    expect(caught).toBeInstanceOf(Error);
    expect((caught as Error).message).toContain(CLIPBOARD_WRITE_FAILED);
    expect((caught as Error).message).toContain("Document is not focused.");
    expect(warn).toHaveBeenCalledWith("[tolvek] copie presse-papier indisponible", expect.anything());
  });

  it.each(injectors)("$name reports a page without a clipboard as an error", async ({ make }) => {
    await expect(make().inject(DICTATED)).rejects.toThrow(CLIPBOARD_WRITE_FAILED);
  });

  it("never puts the dictated text into the console", async () => {
    installClipboard("refusé");
    await new DesktopTextInjector().inject(DICTATED).catch(() => undefined);
    expect(JSON.stringify(warn.mock.calls)).not.toContain("fièvre");
  });
});

describe("accessibilityGranted", () => {
  const desktop: { host: string; answer: () => unknown; granted: boolean }[] = [
    { host: "grants", answer: () => true, granted: true },
    { host: "refuses", answer: () => false, granted: false },
    {
      host: "fails to answer",
      answer: () => {
        throw "indisponible";
      },
      granted: true,
    },
  ];

  it.each(desktop)("on the desktop, when the host $host", async ({ answer, granted }) => {
    fake = installFakeBridge({ handlers: { accessibility_permission_granted: answer } });
    await expect(new DesktopTextInjector().accessibilityGranted()).resolves.toBe(granted);
    expect(fake.calls.map((c) => c.name)).toEqual(["accessibility_permission_granted"]);
  });

  it("is granted in a browser without asking anyone", async () => {
    await expect(new DesktopTextInjector().accessibilityGranted()).resolves.toBe(true);
    await expect(new ClipboardTextInjector().accessibilityGranted()).resolves.toBe(true);
  });
});
