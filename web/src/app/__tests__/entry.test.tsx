// What a rendering failure leaves in the console: the page's roots report
// errors through our own handlers, so no error message (dictated text, a
// patient's name) reaches any console call, React's own reports included.
import { inspect } from "node:util";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { REDACTED_MESSAGE } from "@/shared/ui";

const failure = vi.hoisted(() => ({ error: null as unknown, rendersLeftToFail: Infinity }));

function FailingPage(): ReactElement {
  if (failure.rendersLeftToFail > 0) {
    failure.rendersLeftToFail -= 1;
    throw failure.error;
  }
  return <></>;
}

vi.mock(import("@/shared/session"), async (original) => ({ ...(await original()), initSession: async () => undefined }));
vi.mock(import("@/features/overlay"), async (original) => ({ ...(await original()), OverlayPage: FailingPage }));
vi.mock(import("../app"), () => ({ App: FailingPage }));

const CONSOLE_METHODS = ["log", "info", "warn", "error", "debug", "trace"] as const;
const SECRET = "Mme Durand, née le 3 mars";
const SECRET_CAUSE = "compte rendu confidentiel";

let container: HTMLElement;

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
  container = document.createElement("div");
  container.id = "root";
  document.body.appendChild(container);
  for (const method of CONSOLE_METHODS) vi.spyOn(console, method).mockImplementation(() => undefined);
  const error = new Error(`Texte dicté : ${SECRET}`, { cause: new Error(SECRET_CAUSE) });
  failure.error = error;
});

afterEach(() => {
  container.remove();
  window.history.replaceState(null, "", "/");
  vi.restoreAllMocks();
});

function everyConsoleCall(): string[] {
  return CONSOLE_METHODS.flatMap((method) =>
    vi
      .mocked(console[method])
      .mock.calls.map((args) => args.map((arg) => (typeof arg === "string" ? arg : inspect(arg, { depth: 8 }))).join(" ")),
  );
}

describe("the page's rendering failures in the console", () => {
  it.each([
    { name: "caught by the floating window's boundary", search: "?view=overlay", failingRenders: Infinity },
    { name: "uncaught in the main window", search: "", failingRenders: Infinity },
    { name: "recovered by React's second attempt", search: "", failingRenders: 1 },
  ])("an error $name is logged redacted, its message nowhere", async ({ search, failingRenders }) => {
    failure.rendersLeftToFail = failingRenders;
    window.history.replaceState(null, "", `/${search}`);
    const { startEntry } = await import("../entry");

    startEntry();

    // Outside act(), so that React reports uncaught errors as a page would.
    // React and the view are fetched by the entry: the first import of the
    // main window's chunk takes a while here.
    await vi.waitFor(() => expect(everyConsoleCall().some((call) => call.includes(REDACTED_MESSAGE))).toBe(true), {
      timeout: 10000,
    });
    const calls = everyConsoleCall();
    for (const call of calls) {
      expect(call).not.toContain(SECRET);
      expect(call).not.toContain(SECRET_CAUSE);
    }
  });
});
