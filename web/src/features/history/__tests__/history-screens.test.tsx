import { act, cleanup, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeFetch, type FakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { loadSession, type LoadedSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";
import { ApiError } from "@/shared/session";
import { fnv1a32, waveValues } from "../audio-wave";
import { historyErrorMessage } from "../error-message";
import { previewText } from "../preview";

type History = typeof import("../testing");
type Ui = typeof import("@/shared/ui");

const HISTORY = "/api/v1/voice-recognition/history";
const NOW = Date.now();

let fake: FakeFetch;
let session: LoadedSession;
let history: History;
let ui: Ui;

async function load() {
  session = await loadSession();
  session.authStore.getState().setTokens(userToken("u1"), "r-u1");
  history = await import("../testing");
  ui = await import("@/shared/ui");
}

const record = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  mode: "voice_dictation",
  final_text: `Texte ${id}`,
  raw_transcript: "",
  source_device: "desktop",
  created_at: new Date(NOW - 60_000).toISOString(),
  status: "success",
  ...fields,
});

const toasts = () => ui.toastStore.getState().toasts.map((toast) => `${toast.title} | ${toast.description}`);

function renderPage(
  path: string,
  props: {
    bumpHistoryVersion?: () => void;
    processAsConsultation?: import("../history-detail-page").HistoryDetailPageProps["processAsConsultation"];
  } = {},
) {
  const { HistoryPage, HistoryDetailPage } = history;
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/history" element={<HistoryPage {...props} renderDocuments={() => <p>documents</p>} />} />
        <Route path="/history/:id" element={<HistoryDetailPage {...props} />} />
      </Routes>
    </MemoryRouter>,
  );
}

async function openActivities() {
  await userEvent.click(screen.getByTestId("history-tab-activities"));
}

beforeEach(() => {
  localStorage.clear();
  fake = installFakeFetch();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("previewText", () => {
  const block = (instruction: string) => `--- modification assistant ---\nInstruction : ${instruction}\n\nModifications :\n• + « x »`;
  it.each([
    ["plain text, white space collapsed", "  Toux \n\n sèche\t depuis hier ", "Toux sèche depuis hier"],
    ["an assistant edit shows its instruction", block("ajoute la fièvre"), "Modif. : ajoute la fièvre"],
    ["an assistant edit without instruction", "--- modification assistant ---\n\nModifications :\n• (aucune)", "Modification Assistant IA"],
    ["exactly 140 characters stay whole", "a".repeat(140), "a".repeat(140)],
    ["longer text is cut at 140, trailing space dropped", `${"a".repeat(139)} bcd`, `${"a".repeat(139)}…`],
  ])("%s", (_name, text, expected) => {
    expect(previewText(text)).toBe(expected);
  });
});

describe("historyErrorMessage", () => {
  it.each<[string, unknown, string]>([
    [
      "refresh unavailable",
      new ApiError(400, "AUTH_REFRESH_UNAVAILABLE"),
      "Le service est momentanément indisponible. Réessayez dans un instant.",
    ],
    ["503", new ApiError(503, "x"), "Le service est momentanément indisponible. Réessayez dans un instant."],
    ["401", new ApiError(401, "x"), "Votre session n’est plus valable. Reconnectez-vous."],
    ["403", new ApiError(403, "x"), "Votre session n’est plus valable. Reconnectez-vous."],
    ["invalid token text", new ApiError(400, "Invalid-Token"), "Votre session n’est plus valable. Reconnectez-vous."],
    ["500", new ApiError(500, "x"), "Le service est momentanément indisponible. Réessayez dans un instant."],
    ["404", new ApiError(404, "x"), "repli"],
    ["network", new TypeError("Failed to fetch"), "Connexion impossible. Vérifiez votre réseau puis réessayez."],
    ["anything else", new Error("boom"), "repli"],
  ])("%s", (_name, error, expected) => {
    expect(historyErrorMessage(error, "repli")).toBe(expected);
  });

  it("says the given unavailable text", () => {
    expect(historyErrorMessage(new ApiError(502, "x"), "repli", "HS")).toBe("HS");
  });
});

describe("the wave of a record id", () => {
  it("hashes the id with 32-bit FNV-1a and derives each bar from the last", () => {
    expect(fnv1a32("")).toBe(0x811c9dc5);
    expect(fnv1a32("a")).toBe(0xe40c292c);
    expect(fnv1a32("é")).toBe(0x6c0b6c44);
    const bars = waveValues("rec-1");
    expect(bars).toHaveLength(20);
    expect(bars.slice(0, 3).map((value) => value.toFixed(6))).toEqual(["0.290196", "0.770164", "0.789525"]);
    expect(bars.every((value) => value >= 0.18 && value <= 1)).toBe(true);
  });
});

describe("useHistoryDeletion", () => {
  it("deletes one at a time: a second call while one runs, or an empty list, answers 0", async () => {
    await load();
    const answer = deferred<Response>();
    fake.on("DELETE", HISTORY, () => answer.promise);
    const { result } = renderHook(() => history.useHistoryDeletion());
    expect(await result.current.removeMany([])).toBe(0);
    let first!: Promise<number>;
    act(() => {
      first = result.current.removeMany(["a", "b"]);
    });
    expect(await result.current.removeMany(["c"])).toBe(0);
    answer.resolve(new Response(JSON.stringify({ deleted: 2 }), { status: 200 }));
    expect(await act(() => first)).toBe(2);
    expect(fake.callsTo("DELETE", HISTORY)).toHaveLength(1);
  });

  it("puts ids into record paths URL-encoded", async () => {
    await load();
    fake.on("DELETE", `${HISTORY}/a%2Fb%3Fc`, { status: 204 });
    const { result } = renderHook(() => history.useHistoryDeletion());
    expect(await act(() => result.current.remove("a/b?c"))).toBe(true);
    expect(fake.calls.map((call) => call.path)).toEqual([`${HISTORY}/a%2Fb%3Fc`]);
  });
});

describe("HistoryPage activities", () => {
  it("pages by 20 and counts only the failed entries of the loaded page", async () => {
    await load();
    const first = Array.from({ length: 20 }, (_, i) => record(`r${i}`, i < 3 ? { status: "failed", final_text: "" } : {}));
    const second = Array.from({ length: 5 }, (_, i) => record(`s${i}`));
    fake.on(
      "GET",
      HISTORY,
      { status: 200, body: { records: first, total: 25, offset: 0 } },
      { status: 200, body: { records: second, total: 25, offset: 20 } },
    );
    renderPage("/history");
    await openActivities();
    expect(await screen.findByTestId("history-pager")).toHaveTextContent("1–20 sur 25");
    expect(screen.getByTestId("history-filter-failed")).toHaveTextContent("Échec (3)");
    await userEvent.click(screen.getByTestId("history-filter-failed"));
    expect(screen.getAllByTestId("history-item-fail")).toHaveLength(3);
    expect(screen.queryAllByTestId("history-item")).toHaveLength(0);

    await userEvent.click(screen.getByRole("button", { name: "Page suivante" }));
    await waitFor(() => expect(screen.getByTestId("history-pager")).toHaveTextContent("21–25 sur 25"));
    expect(fake.calls.at(-1)!.path).toBe(`${HISTORY}?limit=20&offset=20`);
    expect(screen.getByTestId("history-filter-failed")).toHaveTextContent("Échec (0)");
    expect(screen.getByRole("button", { name: "Page suivante" })).toBeDisabled();
  });

  it("deletes a selection after confirmation, toasting the count, and keeps the delete button off while busy", async () => {
    await load();
    const all = Array.from({ length: 7 }, (_, i) => record(`r${i}`));
    const answer = deferred<Response>();
    fake.on("GET", HISTORY, { status: 200, body: { records: all, total: 7 } }, { status: 200, body: { records: all.slice(2), total: 5 } });
    fake.on("DELETE", HISTORY, () => answer.promise);
    renderPage("/history");
    await openActivities();
    expect(await screen.findByTestId("history-pager")).toHaveTextContent("1–7 sur 7");

    await userEvent.click(screen.getByTestId("history-select-button"));
    const deleteSelection = screen.getByTestId("history-delete-selection-button");
    expect(deleteSelection).toBeDisabled();
    const rows = screen.getAllByTestId("history-item");
    await userEvent.click(rows[0]!);
    await userEvent.click(rows[1]!);
    expect(deleteSelection).toHaveTextContent("Supprimer (2)");
    await userEvent.click(deleteSelection);
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveTextContent("Supprimer les dictées ?");
    expect(dialog).toHaveTextContent("2 dictées seront définitivement supprimées.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Supprimer" }));
    await waitFor(() => expect(screen.getByTestId("history-delete-selection-button")).toBeDisabled());
    expect(fake.callsTo("DELETE", HISTORY)[0]!.body).toEqual({ ids: ["r0", "r1"] });

    answer.resolve(new Response(JSON.stringify({ deleted: 2 }), { status: 200 }));
    await waitFor(() => expect(toasts()).toContain("Supprimé | 2 dictées supprimées"));
    expect(await screen.findByTestId("history-select-button")).toBeInTheDocument();
    await waitFor(() => expect(screen.getByTestId("history-pager")).toHaveTextContent("1–5 sur 5"));
  });

  it("retries a failed record from its audio, marks it recovered and bumps the history version", async () => {
    await load();
    const failed = record("r1", { status: "failed", final_text: "", audio_url: "/a.wav", recording_session_id: "rs1" });
    fake.on(
      "GET",
      HISTORY,
      { status: 200, body: { records: [failed], total: 1 } },
      { status: 200, body: { records: [{ ...failed, status: "success", final_text: "Toux" }], total: 1 } },
    );
    fake.on("POST", `${HISTORY}/r1/retry`, { status: 202, body: { id: "r1" } });
    fake.on("GET", `${HISTORY}/r1`, { status: 200, body: { ...failed, status: "success", final_text: "Toux" } });
    const bump = vi.fn();
    const invalidated = vi.fn();
    renderPage("/history", { bumpHistoryVersion: bump });
    history.watchHistoryEntry("r1", invalidated);
    await openActivities();
    await userEvent.click(await screen.findByTestId("history-retry-button"));
    expect(await screen.findByText("Texte récupéré")).toBeInTheDocument();
    expect(bump).toHaveBeenCalledTimes(1);
    expect(invalidated).toHaveBeenCalled();
    expect(toasts()).toContain("Texte récupéré | Transcription relancée — le texte est enregistré dans l’historique.");
  });

  it("shows the sign-in prompt instead of the list when not signed in", async () => {
    await load();
    session.authStore.getState().logout();
    renderPage("/history");
    await openActivities();
    expect(screen.getByTestId("history-auth-prompt")).toBeInTheDocument();
    expect(fake.calls).toHaveLength(0);
  });
});

describe("HistoryDetailPage", () => {
  it("reads the record by its encoded id, and shows the expired state of a failed record without audio", async () => {
    await load();
    const expired = record("a/b", {
      status: "failed",
      final_text: "",
      audio_url: "/a.wav",
      audio_expires_at: new Date(NOW - 1000).toISOString(),
    });
    fake.on("GET", `${HISTORY}/a%2Fb`, { status: 200, body: expired });
    renderPage(`/history/${encodeURIComponent("a/b")}`);
    expect(await screen.findByTestId("hist-audio-expired")).toHaveTextContent("L’audio a été supprimé au bout de 24 h.");
    expect(screen.getByTestId("hist-retry")).toBeDisabled();
    expect(screen.getByText("Aucun texte. Audio supprimé : impossible de relancer.")).toBeInTheDocument();
  });

  it.each([
    ["a dictation with text", record("d1"), true],
    ["a dictation without text or audio", record("d2", { final_text: "", status: "failed" }), false],
    ["a consultation", record("c1", { mode: "ambient_transcription" }), false],
    ["an assistant record", record("a1", { mode: "assistant" }), false],
  ] as const)("offers « Traiter en mode assistant » for %s: %s", async (_name, body, offered) => {
    await load();
    fake.on("GET", `${HISTORY}/${body.id}`, { status: 200, body });
    const process = vi.fn(async () => undefined);
    renderPage(`/history/${body.id}`, { processAsConsultation: { process, processing: false, error: null } });
    await screen.findByTestId("page-history-detail");
    const button = screen.queryByTestId("history-process-assistant-button");
    if (!offered) return expect(button).toBeNull();
    await userEvent.click(button!);
    expect(process).toHaveBeenCalledWith(expect.objectContaining({ id: body.id }));
  });

  it("marks a record received only in part as incomplete, in the list and on its page", async () => {
    await load();
    const cut = record("r1", { final_text: "Patient de 54 ans", incomplete: true });
    fake.on("GET", HISTORY, { status: 200, body: { records: [cut, record("r2")], total: 2, offset: 0 } });
    renderPage("/history");
    await openActivities();
    expect(await screen.findByTestId("hist-incomplete-badge")).toHaveTextContent("Transcription incomplète");
    expect(screen.getAllByTestId("hist-incomplete-badge")).toHaveLength(1);
    cleanup();

    fake.on("GET", `${HISTORY}/r1`, { status: 200, body: cut });
    renderPage("/history/r1");
    expect(await screen.findByTestId("hist-incomplete-badge")).toHaveTextContent("la fin peut manquer");
  });

  it("deletes the record after confirmation and goes back to the list", async () => {
    await load();
    fake.on("GET", `${HISTORY}/r1`, { status: 200, body: record("r1") });
    fake.on("DELETE", `${HISTORY}/r1`, { status: 204 });
    fake.on("GET", HISTORY, { status: 200, body: { records: [], total: 0 } });
    renderPage("/history/r1");
    await userEvent.click(await screen.findByTestId("history-detail-delete"));
    await userEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Supprimer" }));
    expect(await screen.findByTestId("page-history")).toBeInTheDocument();
    expect(toasts()).toContain("Supprimé | Dictée supprimée");
  });

  it("shows a read error with the way back to the list", async () => {
    await load();
    fake.on("GET", `${HISTORY}/gone`, { status: 404, body: { detail: "Enregistrement introuvable" } });
    renderPage("/history/gone");
    expect(await screen.findByTestId("history-detail-error")).toHaveTextContent("Retour à l’historique");
  });
});

describe("the history's screens on a backend refusal", () => {
  const REFUSAL = { detail: "Cette dictée est en cours de traitement.", code: "RECORD_BUSY" };
  const shownText = async (where: "toast" | string) => {
    if (where !== "toast") return (await screen.findByTestId(where)).textContent ?? "";
    await waitFor(() => expect(ui.toastStore.getState().toasts).toHaveLength(1));
    return ui.toastStore.getState().toasts[0]!.description ?? "";
  };

  it.each<[string, string, (fake: FakeFetch) => void, () => Promise<void>, string]>([
    ["the list's read", "/history", (fake) => fake.on("GET", HISTORY, { status: 400, body: REFUSAL }), openActivities, "history-error"],
    [
      "a record's read",
      "/history/r1",
      (fake) => fake.on("GET", `${HISTORY}/r1`, { status: 400, body: REFUSAL }),
      async () => undefined,
      "history-detail-error",
    ],
    [
      "a selection's deletion",
      "/history",
      (fake) => {
        fake.on("GET", HISTORY, { status: 200, body: { records: [record("r1")], total: 1 } });
        fake.on("DELETE", HISTORY, { status: 409, body: REFUSAL });
      },
      async () => {
        await openActivities();
        await userEvent.click(await screen.findByTestId("history-select-button"));
        await userEvent.click(screen.getAllByTestId("history-item")[0]!);
        await userEvent.click(screen.getByTestId("history-delete-selection-button"));
        await userEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Supprimer" }));
      },
      "toast",
    ],
    [
      "a record's deletion",
      "/history/r1",
      (fake) => {
        fake.on("GET", `${HISTORY}/r1`, { status: 200, body: record("r1") });
        fake.on("DELETE", `${HISTORY}/r1`, { status: 409, body: REFUSAL });
      },
      async () => {
        await userEvent.click(await screen.findByTestId("history-detail-delete"));
        await userEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Supprimer" }));
      },
      "toast",
    ],
  ])("%s says the backend's French message, never its body", async (_case, path, answer, act, where) => {
    await load();
    answer(fake);
    renderPage(path);
    await act();
    const text = await shownText(where);
    expect(text).toContain(REFUSAL.detail);
    expect(text).not.toContain("RECORD_BUSY");
    expect(text).not.toContain("{");
  });
});

describe("copyRichText", () => {
  it("sanitises the HTML it puts on the clipboard and keeps the plain text as given", async () => {
    const written: Array<Record<string, Blob>> = [];
    vi.stubGlobal(
      "ClipboardItem",
      class {
        constructor(readonly items: Record<string, Blob>) {
          written.push(items);
        }
      },
    );
    await load();
    const write = vi.fn(async () => undefined);
    Object.defineProperty(navigator, "clipboard", { value: { write, writeText: vi.fn() }, configurable: true });
    await history.copyRichText({ html: `<p onclick="x()">Toux</p><img src=x onerror="alert(1)"><script>alert(2)</script>`, text: "Toux" });
    const html = await written[0]!["text/html"]!.text();
    expect(html).toContain("<p>Toux</p>");
    expect(html).not.toMatch(/onclick|onerror|script/);
    expect(await written[0]!["text/plain"]!.text()).toBe("Toux");

    // A plain copy (a record's text) writes the text alone, no empty HTML beside it.
    await history.copyRichText({ html: "", text: "Dictée brute" });
    expect(Object.keys(written[1]!)).toEqual(["text/plain"]);
    expect(await written[1]!["text/plain"]!.text()).toBe("Dictée brute");
  });
});
