import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, type FakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { loadLibrary } from "./library-session";

let fake: FakeFetch;

const TEMPLATES = "/api/v1/private-templates";
const SHORTCUTS = "/api/v1/ai-assistant/text-shortcuts";
const REFUSAL = { detail: "Cet élément est utilisé par une dictée en cours.", code: "ITEM_IN_USE" };
const dates = { created_at: "2024-05-01T10:00:00.000Z", updated_at: "2024-05-01T10:00:00.000Z" };

beforeEach(() => {
  localStorage.clear();
  fake = installFakeFetch();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the library's toasts on a backend refusal", () => {
  it.each([
    { page: "TemplatesPage", action: "Supprimer", method: "DELETE", path: `${TEMPLATES}/t1`, confirm: true },
    { page: "TemplatesPage", action: "Dupliquer", method: "POST", path: TEMPLATES, confirm: false },
    { page: "TextShortcutsPage", action: "Supprimer", method: "DELETE", path: `${SHORTCUTS}/s1`, confirm: true },
  ] as const)("$page « $action » says the French message, never the body", async ({ page, action, method, path, confirm }) => {
    const { library } = await loadLibrary({ user: "u1" });
    const ui = await import("@/shared/ui");
    // Nothing of this computer is left to offer to the account.
    library.libraryPromotionStore.getState().setStatus("ready");
    fake.on("GET", TEMPLATES, { status: 200, body: { templates: [{ id: "t1", name: "Trame", content: "<p>Trame</p>", ...dates }] } });
    fake.on("GET", SHORTCUTS, {
      status: 200,
      body: { text_shortcuts: [{ id: "s1", name: "ras", aliases: [], content: "RAS", ...dates }] },
    });
    fake.on(method, path, { status: 409, body: REFUSAL });
    const Page = library[page];
    render(<Page />);
    await userEvent.click((await screen.findAllByRole("button", { name: action }))[0]!);
    if (confirm) await userEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Supprimer" }));
    await waitFor(() => expect(fake.callsTo(method, path)).toHaveLength(1));
    await waitFor(() => expect(ui.toastStore.getState().toasts).toHaveLength(1));
    const [shown] = ui.toastStore.getState().toasts;
    expect([shown!.title, shown!.description]).toEqual(["Erreur", REFUSAL.detail]);
  });
});
