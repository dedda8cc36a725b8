import { render, renderHook, screen, waitFor, act } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, type FakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { loadSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";

type Dictionary = typeof import("../testing");
type Ui = typeof import("@/shared/ui");
type Session = typeof import("@/shared/session");

const CORRECTIONS = "/api/post-processing/corrections/voice_dictation";
const VOCABULARY = "/api/post-processing/vocabulary/voice_dictation";
const correction = (id: string, wrong: string, correct: string, fields: Record<string, unknown> = {}) => ({
  id,
  wrong_form: wrong,
  correct_form: correct,
  occurrences: 0,
  status: "confirmed",
  created_at: "2026-01-01T00:00:00Z",
  updated_at: "2026-01-01T00:00:00Z",
  ...fields,
});

let fake: FakeFetch;
let dictionary: Dictionary;
let ui: Ui;
let sessionModule: Session;

beforeEach(async () => {
  localStorage.clear();
  fake = installFakeFetch();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  const session = await loadSession();
  session.authStore.getState().setTokens(userToken("u1"), "r-u1");
  dictionary = await import("../testing");
  ui = await import("@/shared/ui");
  sessionModule = await import("@/shared/session");
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const toasts = () => ui.toastStore.getState().toasts.map((toast) => `${toast.title} | ${toast.description}`);

describe("dictionary records and errors", () => {
  it("reads the server form and keeps only a known source", () => {
    expect(dictionary.correctionFromServer(correction("c1", "a", "b", { source: "auto", status: "learning" }))).toMatchObject({
      source: "auto",
      status: "learning",
      wrongForm: "a",
    });
    expect(dictionary.correctionFromServer(correction("c1", "a", "b", { source: "robot" }))).not.toHaveProperty("source");
  });

  it.each<[string, () => unknown, string]>([
    ["503", () => new sessionModule.ApiError(503, "x"), dictionaryUnavailable()],
    ["refresh unavailable", () => new sessionModule.ApiError(401, sessionModule.AUTH_REFRESH_UNAVAILABLE), dictionaryUnavailable()],
    ["401", () => new sessionModule.ApiError(401, "x"), "Votre session n’est plus valable. Reconnectez-vous."],
    ["invalid token", () => new sessionModule.ApiError(400, "Invalid-Token"), "Votre session n’est plus valable. Reconnectez-vous."],
    ["500", () => new sessionModule.ApiError(500, "x"), dictionaryUnavailable()],
    ["404", () => new sessionModule.ApiError(404, "x"), "repli"],
    ["no network", () => new TypeError("Failed to fetch"), "Connexion impossible. Vérifiez votre réseau puis réessayez."],
  ])("says %s", (_label, error, expected) => {
    expect(dictionary.dictionaryErrorMessage(error(), "repli")).toBe(expected);
  });
});

function dictionaryUnavailable() {
  return "Le dictionnaire est momentanément indisponible. Réessayez dans un instant.";
}

describe("useCorrections", () => {
  it("edits by creating then deleting; a merged answer keeps one entry; a failed deletion keeps the old one listed", async () => {
    fake.on("GET", CORRECTIONS, {
      status: 200,
      body: { corrections: [correction("c1", "diabéte", "diabète"), correction("c2", "hta", "HTA")] },
    });
    fake.on(
      "POST",
      CORRECTIONS,
      { status: 201, body: correction("c3", "diabéte", "diabète sucré") },
      { status: 200, body: correction("c2", "hta", "HTA ") },
      { status: 201, body: correction("c4", "x", "y") },
    );
    fake.on("DELETE", "/api/post-processing/corrections/id/c1", { status: 204 });
    fake.on("DELETE", "/api/post-processing/corrections/id/c3", { status: 500, body: { detail: "panne" } });
    const { result } = renderHook(() => dictionary.useCorrections());
    await waitFor(() => expect(result.current.loading).toBe(false));
    await act(() => result.current.update("c1", { wrongForm: "diabéte", correctForm: "diabète sucré" }));
    expect(result.current.corrections.map((c) => c.id)).toEqual(["c2", "c3"]);
    await act(() => result.current.update("c2", { wrongForm: "hta", correctForm: "HTA " }));
    expect(result.current.corrections.map((c) => c.id)).toEqual(["c3", "c2"]);
    expect(fake.callsTo("DELETE", "/api/post-processing/corrections/id/c2")).toHaveLength(0);
    await act(() =>
      expect(result.current.update("c3", { wrongForm: "x", correctForm: "y" })).rejects.toBeInstanceOf(dictionary.OldEntryKeptError),
    );
    expect(result.current.corrections.map((c) => c.id)).toEqual(["c3", "c2", "c4"]);
    expect(fake.callsTo("POST", CORRECTIONS)[0]!.body).toEqual({ wrong_form: "diabéte", correct_form: "diabète sucré", confirmed: true });
  });

  it("shows the unavailable text for a 503 while listing", async () => {
    fake.on("GET", CORRECTIONS, { status: 503, body: { detail: "down" } });
    const { result } = renderHook(() => dictionary.useCorrections());
    await waitFor(() => expect(result.current.error).toBe(dictionaryUnavailable()));
  });
});

describe("DictionaryPage", () => {
  it("validates the add form, searches without regard to case, and marks learned corrections", async () => {
    fake.on("GET", CORRECTIONS, {
      status: 200,
      body: {
        corrections: [
          correction("c1", "Diabéte", "diabète", { source: "auto", status: "learning" }),
          correction("c2", "amoxiciline", "amoxicilline"),
        ],
      },
    });
    fake.on("POST", CORRECTIONS, { status: 201, body: correction("c3", "hta", "HTA") });
    render(<dictionary.DictionaryPage />);
    await screen.findByText("amoxiciline");
    expect(screen.getAllByTestId("correction-row").map((row) => row.textContent?.slice(0, 6))).toEqual(["amoxic", "Diabét"]);
    expect(screen.getByTitle("Ajouté automatiquement")).toBeTruthy();
    expect(screen.getByText("En apprentissage")).toBeTruthy();

    const add = screen.getByRole("button", { name: "Ajouter" });
    await userEvent.type(screen.getByLabelText("Orthographe à éviter"), "hta");
    await userEvent.click(add);
    expect(screen.getByLabelText("Orthographe préférée").getAttribute("aria-invalid")).toBe("true");
    expect((add as HTMLButtonElement).disabled).toBe(true);
    expect(fake.callsTo("POST", CORRECTIONS)).toHaveLength(0);
    await userEvent.type(screen.getByLabelText("Orthographe préférée"), " HTA ");
    await userEvent.click(add);
    await waitFor(() => expect(toasts()).toContain("Ajoutée | Correction ajoutée au dictionnaire"));
    expect(fake.callsTo("POST", CORRECTIONS)[0]!.body).toEqual({ wrong_form: "hta", correct_form: "HTA", confirmed: true });

    await userEvent.type(screen.getByPlaceholderText("Rechercher une correction…"), "DIAB");
    expect(screen.getAllByTestId("correction-row")).toHaveLength(1);
    await userEvent.clear(screen.getByPlaceholderText("Rechercher une correction…"));
    await userEvent.type(screen.getByPlaceholderText("Rechercher une correction…"), "zzz");
    expect(screen.getByText("Aucune correction ne correspond à « zzz ».")).toBeTruthy();
  });

  it("keeps an edit row open with what was typed when its save fails", async () => {
    fake.on("GET", CORRECTIONS, { status: 200, body: { corrections: [correction("c1", "amoxiciline", "amoxicilline")] } });
    fake.on("POST", CORRECTIONS, { status: 500, body: { detail: "boom" } });
    render(<dictionary.DictionaryPage />);
    await screen.findByText("amoxiciline");
    await userEvent.click(screen.getByRole("button", { name: "Modifier" }));
    const preferred = screen.getByDisplayValue("amoxicilline");
    await userEvent.clear(preferred);
    await userEvent.type(preferred, "amoxicilline 1 g");
    await userEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(toasts().some((text) => text.startsWith("Erreur"))).toBe(true));
    expect(screen.getByDisplayValue("amoxicilline 1 g")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Enregistrer" })).toBeTruthy();
  });

  it("adds and deletes a vocabulary term", async () => {
    fake.on("GET", CORRECTIONS, { status: 200, body: { corrections: [] } });
    fake.on("GET", VOCABULARY, { status: 200, body: { terms: [] } });
    fake.on("POST", VOCABULARY, { status: 201, body: { id: "v1", term: "Kardégic", created_at: "", updated_at: "" } });
    fake.on("DELETE", "/api/post-processing/vocabulary/id/v1", { status: 204 });
    render(<dictionary.DictionaryPage />);
    await userEvent.click(screen.getByTestId("dictionary-tab-vocabulary"));
    await screen.findByText("Aucun terme pour l'instant");
    await userEvent.type(screen.getByLabelText("Nouveau terme"), "Kardégic");
    await userEvent.click(screen.getByRole("button", { name: "Ajouter" }));
    await screen.findByTestId("term-chip");
    await userEvent.click(screen.getByRole("button", { name: "Supprimer" }));
    await userEvent.click(await screen.findByRole("button", { name: "Supprimer" }));
    await waitFor(() => expect(screen.queryByTestId("term-chip")).toBeNull());
    expect(toasts()).toContain("Supprimé | Terme supprimé");
  });
});
