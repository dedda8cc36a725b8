import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Link, MemoryRouter, Outlet, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { deleteAllDatabases } from "@/shared/session/__tests__/indexeddb-documents";
import { loadSession, type LoadedSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";

type Documents = typeof import("../../testing");
type Dictation = typeof import("@/features/dictation");

let session: LoadedSession;
let documents: Documents;
let dictation: Dictation;
let saves: { mock: { results: Array<{ value: unknown }> } } | null = null;

const FORMATTED = "<h2>Consultation</h2><p>Patient <strong>fébrile</strong> depuis hier.</p>";

/** An anonymous user with one document on this computer, opened on its page. */
async function openDocument(html = FORMATTED, path?: string, beforeOpening?: (id: string) => Promise<Record<string, unknown>>) {
  session = await loadSession();
  documents = await import("../../testing");
  dictation = await import("@/features/dictation");
  dictation.registerSessionDocuments(documents.documentRepository);
  const record = await documents.localDocumentStore.create({ title: "Lettre", htmlContent: html });
  const state = (await beforeOpening?.(record.id)) ?? null;
  const update = vi.spyOn(documents.documentRepository, "update");
  saves = update;
  render(
    <MemoryRouter initialEntries={[{ pathname: path ?? `/documents/${record.id}`, state }]}>
      <Routes>
        <Route path="/documents/:id" element={<documents.DocumentPage />} />
        <Route path="*" element={<WhereAmI />} />
      </Routes>
      <Link to="/documents">quitter</Link>
    </MemoryRouter>,
  );
  if (!path) await screen.findByTestId("document-page");
  return { record, update };
}

function WhereAmI() {
  return <output data-testid="location">{useLocation().pathname}</output>;
}

const editorHtml = () => screen.getByTestId("document-page").innerHTML;
/** What the physician types, as the editor receives it. */
const typeInEditor = (text: string) => act(() => void dictation.getActiveDocumentTarget()!.insertAtCaret(text));
const savedHtml = (update: { mock: { calls: unknown[][] } }) =>
  update.mock.calls.map((call) => (call[1] as { htmlContent?: string }).htmlContent);

// The editor scrolls the caret into view after it takes the focus; jsdom has no layout to measure.
if (!Range.prototype.getClientRects) {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
}

beforeEach(async () => {
  localStorage.clear();
  await deleteAllDatabases();
  installFakeFetch();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(async () => {
  vi.useRealTimers();
  // Leaving the page saves what waits: those writes land before the next test clears the storage.
  cleanup();
  await Promise.allSettled((saves?.mock.results ?? []).map((result) => result.value));
  saves = null;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the document page's autosave", () => {
  it("saves 800 ms after the last edit, and saves what waits at once when the page is left", async () => {
    const { record, update } = await openDocument();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    typeInEditor(" Toux");
    act(() => void vi.advanceTimersByTime(500));
    typeInEditor(" sèche");
    act(() => void vi.advanceTimersByTime(799));
    expect(update).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(update).toHaveBeenCalledOnce();
    expect(update.mock.calls[0]![0]).toBe(record.id);
    expect(savedHtml(update)[0]).toContain("Toux sèche");
    expect(savedHtml(update)[0]).toContain("<strong>fébrile</strong>");

    typeInEditor(" Dernier mot");
    vi.useRealTimers();
    await userEvent.click(screen.getByText("quitter"));
    expect(screen.getByTestId("location")).toHaveTextContent("/documents");
    expect(update).toHaveBeenCalledTimes(2);
    expect(savedHtml(update)[1]).toContain("Dernier mot");
    await waitFor(async () => expect((await documents.localDocumentStore.get(record.id))?.textContent).toContain("Dernier mot"));
  });

  it("saves what waits when the web view hides the page", async () => {
    const { update } = await openDocument();
    typeInEditor(" avant fermeture");
    expect(update).not.toHaveBeenCalled();
    act(() => void window.dispatchEvent(new Event("pagehide")));
    expect(savedHtml(update)).toEqual([expect.stringContaining("avant fermeture")]);
  });

  it("a refused save shows « Non enregistré » and is tried again without a keystroke until it lands", async () => {
    const { record, update } = await openDocument();
    update.mockRejectedValueOnce(new session.ApiError(503, "indisponible")).mockRejectedValueOnce(new TypeError("Failed to fetch"));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    typeInEditor(" Toux sèche");
    await act(() => vi.advanceTimersByTimeAsync(800));
    expect(screen.getByTestId("document-unsaved")).toHaveTextContent("Non enregistré");
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(update).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId("document-unsaved")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(2000));
    vi.useRealTimers();
    await waitFor(() => expect(screen.queryByTestId("document-unsaved")).toBeNull());
    expect(savedHtml(update)).toEqual([0, 1, 2].map(() => expect.stringContaining("Toux sèche")));
    expect((await documents.localDocumentStore.get(record.id))?.textContent).toContain("Toux sèche");
  });

  it("the end of the application sends what waits and waits for it; a text it could not send is kept for the next start", async () => {
    const { record, update } = await openDocument();
    typeInEditor(" envoyé à la fermeture");
    expect(await documents.settleOpenDocumentSaves(5_000)).toBe(true);
    expect((await documents.localDocumentStore.get(record.id))?.textContent).toContain("envoyé à la fermeture");

    let refuse!: (error: unknown) => void;
    update.mockImplementationOnce(() => new Promise((_resolve, reject) => (refuse = reject)));
    typeInEditor(" jamais parti");
    const ending = documents.settleOpenDocumentSaves(50);
    expect(await ending).toBe(false);
    const kept = documents.unsentTexts(session.currentStorageScope());
    expect(kept).toEqual([
      expect.objectContaining({
        documentId: record.id,
        patch: expect.objectContaining({ textContent: expect.stringContaining("jamais parti") }),
      }),
    ]);
    refuse(new TypeError("Failed to fetch"));
  });

  it("a document deleted elsewhere says so and keeps the text on the page", async () => {
    const { record, update } = await openDocument();
    await documents.localDocumentStore.delete(record.id);
    typeInEditor(" texte à garder");
    act(() => void window.dispatchEvent(new Event("pagehide")));
    expect(await screen.findByTestId("document-gone")).toHaveTextContent("Document introuvable");
    expect(editorHtml()).toContain("texte à garder");
    typeInEditor(" encore");
    act(() => void window.dispatchEvent(new Event("pagehide")));
    expect(update).toHaveBeenCalledOnce();
  });
});

describe("versions of the open document from elsewhere", () => {
  it("takes a later version into the editor without saving it back, and ignores an older or equal one", async () => {
    const { record, update } = await openDocument();
    const later = {
      ...record,
      updatedAt: "2999-01-01T00:00:00.000Z",
      title: "Lettre au confrère",
      htmlContent: "<p>Écrit sur un autre poste</p>",
    };
    act(() => documents.documentsStore.getState().upsertDocument(later));
    expect(editorHtml()).toContain("Écrit sur un autre poste");
    expect(screen.getByTestId("document-title-input")).toHaveValue("Lettre au confrère");

    for (const updatedAt of ["2999-01-01T00:00:00.000Z", "2000-01-01T00:00:00.000Z"]) {
      act(() => documents.documentsStore.getState().upsertDocument({ ...later, updatedAt, htmlContent: "<p>Ancienne version</p>" }));
      expect(editorHtml()).not.toContain("Ancienne version");
    }
    act(() => void window.dispatchEvent(new Event("pagehide")));
    expect(update).not.toHaveBeenCalled();
  });
});

describe("a version from elsewhere while this page's edits are not saved yet", () => {
  it.each([
    { when: "while the edits wait for the quiet time", holdSave: false },
    { when: "while the save of the edits is on its way", holdSave: true },
  ])("is kept as a copy named after it, said, and not overwritten unseen ($when)", async ({ holdSave }) => {
    const { record, update } = await openDocument();
    let release = () => undefined as void;
    if (holdSave) {
      const real = update.getMockImplementation() ?? documents.documentRepository.update.bind(documents.documentRepository);
      update.mockImplementationOnce(async (id, patch) => {
        await new Promise<void>((resolve) => (release = resolve));
        return real(id, patch);
      });
    }
    typeInEditor(" Toux sèche");
    if (holdSave) act(() => void window.dispatchEvent(new Event("pagehide")));
    const other = {
      ...record,
      updatedAt: "2999-01-01T00:00:00.000Z",
      title: "Lettre",
      htmlContent: "<p>Écrit sur un autre poste</p>",
      textContent: "Écrit sur un autre poste",
    };
    act(() => documents.documentsStore.getState().upsertDocument(other));
    expect(editorHtml()).toContain("Toux sèche");
    expect(editorHtml()).not.toContain("Écrit sur un autre poste");
    const { toastStore } = await import("@/shared/ui");
    await waitFor(() =>
      expect(toastStore.getState().toasts.map((shown) => shown.title)).toContain("Une autre version de ce document est arrivée"),
    );

    release();
    act(() => void window.dispatchEvent(new Event("pagehide")));
    await waitFor(async () => expect((await documents.localDocumentStore.get(record.id))?.textContent).toContain("Toux sèche"));
    const copies = (await documents.localDocumentStore.list()).filter((kept) => kept.id !== record.id);
    expect(copies).toEqual([
      expect.objectContaining({ textContent: "Écrit sur un autre poste", title: expect.stringMatching(/^Lettre \(autre version du /) }),
    ]);
  });
});

describe("dictation into the open document", () => {
  it("shows a proposal until it is cancelled, then gives back the document exactly, formatting included", async () => {
    const { update } = await openDocument();
    const before = editorHtml();
    act(() =>
      dictation
        .getActiveDocumentTarget()!
        .proposeDiffs([{ anchorBefore: "Patient ", oldText: "fébrile", newText: "apyrétique" }], "remplace fébrile"),
    );
    await screen.findByTestId("document-diff-bar");
    expect(screen.getByTestId("overlay-diff-removed")).toHaveTextContent("fébrile");
    expect(screen.getByTestId("overlay-diff-added")).toHaveTextContent("apyrétique");

    await userEvent.click(screen.getByTestId("document-diff-cancel"));
    expect(screen.queryByTestId("document-diff-bar")).toBeNull();
    expect(editorHtml()).toBe(before);
    act(() => void window.dispatchEvent(new Event("pagehide")));
    expect(savedHtml(update)).toEqual([expect.stringContaining("<strong>fébrile</strong>")]);
  });

  it("adds an observation to a written document once kept, deleting nothing", async () => {
    const { update } = await openDocument();
    act(() => dictation.getActiveDocumentTarget()!.insertObservation("Examen normal."));
    await screen.findByTestId("document-diff-bar");
    expect(screen.queryByTestId("overlay-diff-removed")).toBeNull();
    await userEvent.click(screen.getByTestId("document-diff-confirm"));
    act(() => void window.dispatchEvent(new Event("pagehide")));
    const [saved] = savedHtml(update);
    expect(saved).toContain("<strong>fébrile</strong>");
    expect(saved).toContain("Examen normal.");
    expect(saved).not.toContain("<ins");
  });

  it("shows the followed session's live text and saves it itself, the session writing nothing", async () => {
    const { record, update } = await openDocument("<p></p>");
    const orchestrator = dictation.getRecordingOrchestrator();
    const { activityId } = await act(() => orchestrator.startInApp("dictation", { documentId: record.id, seedText: "" }));
    await act(() => orchestrator.applyLiveText(activityId!, "Bonjour doc", "partial"));
    expect(screen.getByTestId("dictation-transcript-partial")).toHaveTextContent("Bonjour doc");
    await act(() => orchestrator.applyLiveText(activityId!, "Bonjour docteur.", "committed"));
    expect(screen.queryByTestId("dictation-transcript-partial")).toBeNull();
    expect(editorHtml()).toContain("Bonjour docteur.");
    await act(() => orchestrator.stop(activityId!));

    act(() => void window.dispatchEvent(new Event("pagehide")));
    expect(savedHtml(update)).toEqual([expect.stringContaining("Bonjour docteur.")]);
    await waitFor(async () => expect((await documents.localDocumentStore.get(record.id))?.textContent).toBe("Bonjour docteur."));
  });

  it("follows the session it was opened for, showing what it said before the page was there", async () => {
    let activityId = "";
    await openDocument("<p></p>", undefined, async (documentId) => {
      const orchestrator = dictation.getRecordingOrchestrator();
      activityId = (await orchestrator.startInApp("dictation", { documentId, seedText: "" })).activityId!;
      await orchestrator.applyLiveText(activityId, "Déjà dicté", "partial");
      return { activityId, railTab: "dictation" };
    });
    expect(await screen.findByTestId("dictation-transcript-partial")).toHaveTextContent("Déjà dicté");
    expect(dictation.documentActivityStore.getState()).toMatchObject({ liveActivityId: activityId });
    await act(() => dictation.getRecordingOrchestrator().stop(activityId));
  });
});

describe("the rail's replay", () => {
  const path = "/api/v1/voice-recognition/history/rec-1";
  const failedRecord = (rawTranscript: string) => ({
    id: "rec-1",
    mode: "voice_dictation",
    status: "failed",
    final_text: "",
    raw_transcript: rawTranscript,
    audio_url: "/audio/rec-1.wav",
    recording_session_id: "rs-1",
    created_at: new Date().toISOString(),
  });
  async function replayFailedItem() {
    act(() =>
      dictation.documentActivityStore.getState().addActivity({
        id: "act-1",
        kind: "voice_dictation",
        summary: "Dictée interrompue",
        createdAt: new Date().toISOString(),
        status: "error",
        historyRecordId: "rec-1",
      }),
    );
    await userEvent.click(await screen.findByTestId("replay-item"));
  }

  it.each([
    {
      when: "the retry is refused and the record has no text",
      stored: "",
      answer: () => Response.json({ detail: "Transcription indisponible", code: "ASR_DOWN" }, { status: 500 }),
      title: "Rejeu impossible",
      description: "La transcription n’a pas pu être relancée depuis l’audio conservé : Transcription indisponible",
    },
    {
      when: "the kept audio has expired",
      stored: "",
      answer: () => Response.json({ detail: "AUDIO_EXPIRED" }, { status: 410 }),
      title: "Rejeu impossible",
      description: "La transcription n’a pas pu être relancée depuis l’audio conservé : Le cache a expiré.",
    },
    {
      when: "the retry is refused and the record's partial text is replayed",
      stored: "Toux sèche depuis",
      answer: () => Response.json({ detail: "Transcription indisponible" }, { status: 500 }),
      title: "La relance n’a pas abouti",
      description: "Transcription indisponible",
      filled: "Toux sèche depuis",
    },
  ])("says once what happened when $when", async ({ stored, answer, title, description, filled }) => {
    const fake = installFakeFetch();
    fake.on("GET", path, () => Response.json(failedRecord(stored)));
    fake.on("POST", `${path}/retry`, answer);
    await openDocument("<p></p>");
    const { toastStore } = await import("@/shared/ui");
    const before = toastStore.getState().toasts.length;
    await replayFailedItem();
    await waitFor(() => expect(toastStore.getState().toasts.length).toBeGreaterThan(before));
    await act(async () => await new Promise((resolve) => setTimeout(resolve, 50)));
    const shown = toastStore.getState().toasts.slice(before);
    expect(shown.map((toast) => toast.title)).toEqual([title]);
    expect(String(shown[0]!.description)).toContain(description);
    expect(String(shown[0]!.description)).not.toContain("{");
    if (filled) await waitFor(() => expect(editorHtml()).toContain(filled));
  });

  it("transcribes a failed record again from its kept audio and puts the text into the document", async () => {
    const fake = installFakeFetch();
    const path = "/api/v1/voice-recognition/history/rec-1";
    let retried = false;
    const recordNow = () => ({
      id: "rec-1",
      mode: "voice_dictation",
      status: retried ? "success" : "failed",
      final_text: retried ? "Toux sèche depuis trois jours." : "",
      raw_transcript: "",
      audio_url: "/audio/rec-1.wav",
      recording_session_id: "rs-1",
      created_at: new Date().toISOString(),
    });
    fake.on("GET", path, () => Response.json(recordNow()));
    fake.on("POST", `${path}/retry`, () => {
      retried = true;
      return Response.json({ id: "rec-1" }, { status: 202 });
    });
    await openDocument("<p></p>");
    act(() =>
      dictation.documentActivityStore.getState().addActivity({
        id: "act-1",
        kind: "voice_dictation",
        summary: "Dictée interrompue",
        createdAt: new Date().toISOString(),
        status: "error",
        historyRecordId: "rec-1",
      }),
    );
    await userEvent.click(await screen.findByTestId("replay-item"));
    await waitFor(() => expect(editorHtml()).toContain("Toux sèche depuis trois jours."));
    expect(fake.callsTo("POST", `${path}/retry`)).toHaveLength(1);
    const { toastStore } = await import("@/shared/ui");
    expect(toastStore.getState().toasts.map((shown) => shown.title)).not.toContain("Rejeu impossible");
  });
});

describe("/documents/new", () => {
  it("creates a blank document and takes its place", async () => {
    await openDocument(FORMATTED, "/documents/new");
    await screen.findByTestId("document-page");
    const listed = await documents.localDocumentStore.list();
    expect(listed.map((record) => record.title)).toEqual(["Sans titre", "Lettre"]);
    expect(screen.getByTestId("document-title-input")).toHaveValue("");
    expect(screen.getByTestId("document-title-input")).toHaveAttribute("placeholder", "Sans titre");
    expect(session.currentStorageScope()).not.toBeNull();
  });

  it("after a failed creation, « Réessayer » creates the document", async () => {
    await openDocument(FORMATTED, "/documents/new", async () => {
      vi.spyOn(documents.documentRepository, "create").mockRejectedValueOnce(new TypeError("Failed to fetch"));
      return {};
    });
    expect(await screen.findByTestId("document-error-text")).toHaveTextContent("Impossible de joindre le serveur Velkaro.");
    await userEvent.click(screen.getByTestId("document-error-retry"));
    await screen.findByTestId("document-page");
    expect((await documents.localDocumentStore.list()).map((record) => record.title)).toEqual(["Sans titre", "Lettre"]);
  });

  it("« Se reconnecter » opens the account hub's login, not its registration", async () => {
    session = await loadSession();
    documents = await import("../../index");
    const openLogin = vi.fn();
    const openAuth = vi.fn();
    render(
      <MemoryRouter initialEntries={[{ pathname: "/documents/new", state: { createError: "Votre session a expiré. Reconnectez-vous." } }]}>
        <Routes>
          <Route element={<Outlet context={{ openLogin, openAuth }} />}>
            <Route path="/documents/:id" element={<documents.DocumentPage />} />
          </Route>
        </Routes>
      </MemoryRouter>,
    );
    await userEvent.click(await screen.findByTestId("document-error-reconnect"));
    expect(openLogin).toHaveBeenCalledOnce();
    expect(openAuth).not.toHaveBeenCalled();
  });

  it.each([
    [
      "an expired session offers to sign in again",
      "Votre session a expiré. Reconnectez-vous, puis réessayez de créer le document.",
      "document-error-reconnect",
    ],
    ["another failure offers to try again", "Impossible de joindre le serveur Velkaro.", "document-error-retry"],
  ])("%s", async (_name, createError, button) => {
    await openDocument(FORMATTED, "/documents/new", async () => ({ createError }));
    expect(screen.getByText("Impossible de créer le document")).toBeInTheDocument();
    expect(screen.getByTestId("document-error-text")).toHaveTextContent(createError);
    expect(screen.getByTestId(button)).toBeInTheDocument();
    expect((await documents.localDocumentStore.list()).map((record) => record.title)).toEqual(["Lettre"]);
    if (button !== "document-error-retry") return;

    await userEvent.click(screen.getByTestId(button));
    await screen.findByTestId("document-page");
    expect((await documents.localDocumentStore.list()).map((record) => record.title)).toEqual(["Sans titre", "Lettre"]);
  });
});

describe("the rail's orb held down", () => {
  /** The document opened under a layout whose push-to-talk runs a press's start at once, as from idle. */
  async function openUnderLayout() {
    session = await loadSession();
    documents = await import("../../testing");
    dictation = await import("@/features/dictation");
    dictation.registerSessionDocuments(documents.documentRepository);
    const record = await documents.localDocumentStore.create({ title: "Lettre", htmlContent: "<p></p>" });
    const calls: string[] = [];
    let pressStart: Promise<unknown> = Promise.resolve();
    const start = vi.fn(async () => {
      // The dictation starts into the session this document opened, never before it.
      const live = dictation.documentActivityStore.getState().liveActivityId;
      calls.push(`start in ${live ? dictation.liveSessionDocument(live) : "nothing"}`);
    });
    const context = {
      start,
      toggle: () => calls.push("toggle"),
      stop: () => calls.push("stop"),
      unifiedPushToTalk: {
        press: (override?: () => unknown) => {
          calls.push("press");
          pressStart = Promise.resolve(override ? override() : start());
        },
        release: () => calls.push("release"),
        cancel: () => calls.push("cancel"),
      },
    };
    render(
      <MemoryRouter initialEntries={[`/documents/${record.id}`]}>
        <Routes>
          <Route element={<Outlet context={context} />}>
            <Route path="/documents/:id" element={<documents.DocumentPage />} />
          </Route>
        </Routes>
      </MemoryRouter>,
    );
    await screen.findByTestId("document-page");
    const orb = await screen.findByTestId("dictation-orb-button");
    return { record, calls, orb, started: () => act(() => pressStart) };
  }

  it("presses the layout's push-to-talk, whose start opens this document's session first; the release ends the press", async () => {
    const { record, calls, orb, started } = await openUnderLayout();
    fireEvent.pointerDown(orb, { button: 0, pointerId: 1 });
    await started();
    fireEvent.pointerUp(orb, { button: 0, pointerId: 1 });
    expect(calls).toEqual(["press", `start in ${record.id}`, "release"]);
    const live = dictation.documentActivityStore.getState().liveActivityId!;
    await act(() => dictation.getRecordingOrchestrator().stop(live));
  });
});

describe("the open local document when the sign-in uploads it", () => {
  /**
   * A backend that has no document "d" until the upload's POST lands; the
   * POST and the first save can each be held.
   */
  function uploadBackend() {
    const fake = installFakeFetch();
    const stored = new Map<string, Record<string, unknown>>();
    let version = 0;
    const answer = (body: unknown, status = 200) => {
      const saved = { ...(body as Record<string, unknown>), id: "d", updated_at: `2999-01-01T00:00:0${(version += 1)}.000Z` };
      stored.set("d", saved);
      return new Response(JSON.stringify(saved), { status });
    };
    const post = deferred<void>();
    const firstPut = deferred<void>();
    let puts = 0;
    const answered: number[] = [];
    fake.on("POST", "/api/v1/documents", async () => {
      const body = fake.callsTo("POST", "/api/v1/documents").at(-1)!.body;
      await post.promise;
      return answer(body, 201);
    });
    fake.on("PUT", "/api/v1/documents/d", async () => {
      const body = fake.callsTo("PUT", "/api/v1/documents/d").at(-1)!.body;
      const present = stored.has("d");
      puts += 1;
      if (puts === 1) await firstPut.promise;
      answered.push(present ? 200 : 404);
      return present ? answer(body) : new Response('{"detail":"Document introuvable","code":"NOT_FOUND"}', { status: 404 });
    });
    return { fake, stored, post, firstPut, answered };
  }

  /** Signed in while the backend had no documents: "d" lives on this computer, and the page shows it. */
  async function openAccountDraft() {
    session = await loadSession();
    session.authStore.getState().setTokens(userToken("u1"), "r-u1");
    documents = await import("../../testing");
    dictation = await import("@/features/dictation");
    dictation.registerSessionDocuments(documents.documentRepository);
    const missing = installFakeFetch();
    missing.on("GET", "/api/v1/documents", { status: 405 });
    await documents.documentRepository.list();
    await documents.localDocumentStore.put({
      id: "d",
      documentType: "tolvek",
      title: "Lettre",
      textContent: "Début",
      htmlContent: "<p>Début</p>",
      createdAt: "2024-01-01T00:00:00.000Z",
      updatedAt: "2024-01-01T00:00:00.000Z",
      status: "ready",
    });
    const update = vi.spyOn(documents.documentRepository, "update");
    saves = update;
    render(
      <MemoryRouter initialEntries={["/documents/d"]}>
        <Routes>
          <Route path="/documents/:id" element={<documents.DocumentPage />} />
          <Route path="*" element={<WhereAmI />} />
        </Routes>
      </MemoryRouter>,
    );
    await screen.findByTestId("document-page");
    return update;
  }

  const flush = () => act(() => void window.dispatchEvent(new Event("pagehide")));
  const settled = (update: { mock: { results: Array<{ value: unknown }> } }) =>
    act(async () => void (await Promise.allSettled(update.mock.results.map((result) => result.value))));

  it.each([
    { race: "the save reaches the backend before the upload's copy", hold: "post" },
    { race: "the save's refusal comes back after the upload has ended", hold: "put" },
  ] as const)("keeps saving into the account's copy with the newest text when $race", async ({ hold }) => {
    const update = await openAccountDraft();
    const backend = uploadBackend();
    documents.resetDocumentsApiAvailability();
    const upload = documents.pushLocalDocumentsToServer();
    if (hold === "post") backend.firstPut.resolve();
    await waitFor(() => expect(backend.fake.callsTo("POST", "/api/v1/documents")).toHaveLength(1));

    typeInEditor(" Toux sèche");
    flush();
    await waitFor(() => expect(backend.fake.callsTo("PUT", "/api/v1/documents/d").length).toBeGreaterThan(0));
    if (hold === "post") {
      await settled(update);
      backend.post.resolve();
      await act(async () => void (await upload));
    } else {
      backend.post.resolve();
      await act(async () => void (await upload));
      backend.firstPut.resolve();
    }
    await settled(update);
    expect(backend.answered[0]).toBe(404);
    expect(backend.stored.get("d")).toMatchObject({ html_content: expect.stringContaining("Toux sèche") });

    typeInEditor(" depuis hier");
    flush();
    await settled(update);
    expect(backend.stored.get("d")).toMatchObject({ html_content: expect.stringContaining("Toux sèche depuis hier") });
    expect(await documents.localDocumentStore.get("d")).toBeNull();
    expect(screen.queryByTestId("document-gone")).toBeNull();
    expect(screen.queryByText(/supprimé ailleurs/)).toBeNull();
    expect(screen.queryByTestId("document-unsaved")).toBeNull();
    expect(screen.getByTestId("document-page")).toBeInTheDocument();
    expect(screen.queryByTestId("location")).toBeNull();
  });
});
