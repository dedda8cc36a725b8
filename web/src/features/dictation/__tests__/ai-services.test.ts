import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "@/shared/session";
import { AssistantService, EDITS_REQUEST_TIMEOUT_MS, RESTRUCTURE_REQUEST_TIMEOUT_MS, restructureForRetry } from "../ai/assistant-service";
import { plainTextToHtml } from "@/shared/lib";
import { domHtmlToPlainText, ensureHtml, looksLikeHtml } from "../ai/conversions";
import { aiFailureOverlayText, aiFailureToast, classifyAiFailure, transcriptionErrorMessage } from "../ai/failures";
import { AssistantOutputRejectedError, isAssistantOutputRejected } from "../ai/guard";
import { AmbientObservationService, buildObservationRequest, type ObservationRequest } from "../ai/observation-service";
import { dictationWarningToast } from "../ai/warnings";
import type { ApiCall } from "../model/api-call";

const refusal = (details: unknown = { reason: "unsafe_dose", reference: "g-42" }) =>
  new ApiError(422, JSON.stringify({ detail: "Sortie refusée", code: "TOLVEK_OUTPUT_REJECTED", details }));

const answering = (answer: unknown) => vi.fn(async () => answer) as unknown as ApiCall & ReturnType<typeof vi.fn>;
const failing = (error: unknown) => vi.fn(async () => Promise.reject(error)) as unknown as ApiCall & ReturnType<typeof vi.fn>;

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("classifyAiFailure", () => {
  it.each([
    ["a 503 saying LLM_UNAVAILABLE", new ApiError(503, '{"code":"LLM_UNAVAILABLE"}'), "llm-unavailable"],
    ["a 504", new ApiError(504, "Gateway Timeout"), "llm-unavailable"],
    ["a 502", new ApiError(502, ""), "llm-unavailable"],
    ["a 501", new ApiError(501, "Not Implemented"), "server"],
    ["a 500", new ApiError(500, ""), "server"],
    ["a 404", new ApiError(404, "Not Found"), "unknown"],
    ["a 400 saying LLM_UNAVAILABLE", new ApiError(400, "LLM_UNAVAILABLE"), "llm-unavailable"],
    ["a refresh that could not reach the backend", new ApiError(503, "AUTH_REFRESH_UNAVAILABLE"), "auth-unavailable"],
    ["a 401", new ApiError(401, "Session expirée"), "auth"],
    ["a 403", new ApiError(403, ""), "auth"],
    ["a guard refusal", refusal(), "refused"],
    ["a 422 without the marker", new ApiError(422, "invalide"), "unknown"],
    ["the refusal error", new AssistantOutputRejectedError("x", "y"), "refused"],
    ["a time-out", new DOMException("Délai dépassé", "TimeoutError"), "timeout"],
    ["an abort", new DOMException("aborted", "AbortError"), "timeout"],
    ["a clipboard failure", new Error("CLIPBOARD_SET_FAILED: X11 indisponible"), "clipboard"],
    ["a clipboard left as it was not", "CLIPBOARD_RESTORE_FAILED: BadWindow", "clipboard"],
    ["the web clipboard's refusal", new Error("CLIPBOARD_WRITE_FAILED: NotAllowedError"), "clipboard"],
    ["a target without tracking", new Error("TRACKING_UNSUPPORTED"), "target-unwritable"],
    ["an unsupported platform", "UNSUPPORTED_PLATFORM", "unsupported-platform"],
    ["a fetch that failed", new TypeError("Failed to fetch"), "network"],
    ["a load that failed", new TypeError("Load failed"), "network"],
    ["a programming error", new TypeError("x is not a function"), "unknown"],
    ["a value that is not an error", 42, "unknown"],
  ])("%s is %s", (_label, error, kind) => {
    expect(classifyAiFailure(error)).toBe(kind);
  });

  it("gives every kind an overlay line with a warning sign and a toast", () => {
    expect(aiFailureOverlayText("llm-unavailable")).toBe("⚠ IA indisponible — texte inchangé");
    expect(aiFailureToast("clipboard").title).toBe("Presse-papiers indisponible");
  });

  it.each([
    [
      "an unavailable AI",
      new ApiError(503, ""),
      "Mise en forme IA indisponible. Votre enregistrement est conservé : relancez la transcription.",
    ],
    ["an expired session", new ApiError(401, ""), aiFailureToast("auth").description],
    ["an unclassified API answer", new ApiError(400, "mauvaise requête"), "Échec de la transcription"],
    ["another error", new Error("Audio expiré"), "Audio expiré"],
    [
      "a clipboard code of the host",
      new Error("CLIPBOARD_WRITE_FAILED: presse-papier du navigateur absent"),
      aiFailureToast("clipboard").description,
    ],
    [
      "a paste the host could not make",
      new Error("CLIPBOARD_SET_FAILED: XSetSelectionOwner failed"),
      "Le texte n’a pas pu être placé dans le presse-papiers : rien n’a été collé.",
    ],
    [
      "a modifier the user still held",
      new Error("MODIFIER_HELD: une touche de modification reste enfoncée"),
      "Une touche Ctrl, Alt, Maj ou Super restait enfoncée : rien n’a été collé. Relâchez les touches avant la fin de la dictée.",
    ],
    ["a value that is not an error", "bizarre", "Échec de la transcription"],
  ])("the transcription message for %s", (_label, error, message) => {
    expect(transcriptionErrorMessage(error, "Échec de la transcription")).toBe(message);
  });
});

describe("dictationWarningToast", () => {
  it("offers « Relancer » only when a retry is possible, and nothing for an unknown warning", () => {
    expect(dictationWarningToast("assistant-failed", { canRetry: true })?.description).toContain("« Relancer »");
    expect(dictationWarningToast("assistant-failed", { canRetry: false })?.description).toContain("Ouvrez un document");
    expect(dictationWarningToast("assistant-rejected", { canRetry: false })?.title).toBe("Réponse IA bloquée");
    expect(dictationWarningToast("autre", { canRetry: true })).toBeNull();
  });
});

describe("AssistantService.restructure", () => {
  it("posts the trimmed transcript with the record id and answers the text", async () => {
    const api = answering({ text: "Motif : Toux." });
    expect(await new AssistantService({ api }).restructure("  toux  ", "rec-1")).toBe("Motif : Toux.");
    expect(api).toHaveBeenCalledWith("/api/v1/ai-assistant/tolvek/restructure", {
      method: "POST",
      body: { transcript: "toux", dictation_record_id: "rec-1" },
      signal: expect.any(AbortSignal),
    });
  });

  it("answers nothing for an empty transcript or an answer without text, so the caller warns", async () => {
    const api = answering({ result: "ok" });
    const service = new AssistantService({ api });
    expect(await service.restructure("   ")).toBe("");
    expect(api).not.toHaveBeenCalled();
    expect(await service.restructure("douleur thoracique")).toBe("");
  });

  it.each([
    ["a missing endpoint", new ApiError(404, "Not Found")],
    ["an endpoint not built", new ApiError(501, "")],
    ["an unreachable server", new TypeError("Failed to fetch")],
    ["a server error", new ApiError(500, "boom")],
  ])("fails on %s rather than inventing clinical sections", async (_label, error) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await expect(new AssistantService({ api: failing(error) }).restructure("douleur thoracique")).rejects.toBe(error);
  });

  it("turns a guard refusal into its own error naming the reason and the reference", async () => {
    const service = new AssistantService({ api: failing(refusal()) });
    const error = await service.restructure("texte").catch((caught: unknown) => caught);
    expect(isAssistantOutputRejected(error)).toBe(true);
    expect(error).toMatchObject({
      name: "AssistantOutputRejectedError",
      reason: "unsafe_dose",
      reference: "g-42",
      message: "Sortie du modèle refusée par le garde-fou (unsafe_dose, réf. g-42)",
    });
    const bare = await new AssistantService({ api: failing(new ApiError(422, "TOLVEK_OUTPUT_REJECTED")) })
      .restructure("texte")
      .catch((caught: unknown) => caught);
    expect(bare).toMatchObject({ reason: "unknown", reference: "unknown" });
    const plain422 = new ApiError(422, "invalide");
    await expect(new AssistantService({ api: failing(plain422) }).restructure("texte")).rejects.toBe(plain422);
  });
});

describe("AssistantService rewrites and edits", () => {
  it("rewrites a document by an instruction, leaving it unchanged for an empty one", async () => {
    const api = answering({ text: "Nouveau" });
    const service = new AssistantService({ api });
    expect(await service.editDocument("Ancien", "  ")).toBe("Ancien");
    expect(api).not.toHaveBeenCalled();
    expect(await service.editDocument("Ancien", "reformule", "rec-2")).toBe("Nouveau");
    expect(api).toHaveBeenCalledWith("/api/v1/ai-assistant/tolvek/restructure", {
      method: "POST",
      body: { transcript: "reformule", document: "Ancien", dictation_record_id: "rec-2" },
      signal: expect.any(AbortSignal),
    });
    await expect(new AssistantService({ api: failing(refusal()) }).editDocument("A", "b")).rejects.toBeInstanceOf(
      AssistantOutputRejectedError,
    );
  });

  it("sends nothing for a blank window or instruction", async () => {
    const api = answering({ edits: [] });
    const service = new AssistantService({ api });
    expect(await service.proposeEdits({ window: " \n " }, "remplace a par b")).toEqual({ edits: [], origin: "empty" });
    expect(await service.proposeEdits({ window: "Texte" }, "  ")).toEqual({ edits: [], origin: "empty" });
    expect(api).not.toHaveBeenCalled();
  });

  it("maps the answered edits and keeps the effective ones", async () => {
    const api = answering({
      edits: [
        { anchor_before: "Poids ", old_text: "70", new_text: "72" },
        { anchor_before: "x", old_text: "", new_text: "" },
        { old_text: "souple" },
      ],
    });
    const result = await new AssistantService({ api }).proposeEdits({ window: "Poids 70, souple", caret: 3 }, "corrige");
    expect(result).toEqual({
      origin: "edits",
      edits: [
        { anchorBefore: "Poids ", oldText: "70", newText: "72" },
        { anchorBefore: "", oldText: "souple", newText: "" },
      ],
    });
    expect(api.mock.calls[0]![1]).toMatchObject({ body: { window: "Poids 70, souple", instruction: "corrige", caret: 3 } });

    const emptyOnly = answering({ edits: [{ anchor_before: "a", old_text: "", new_text: "" }] });
    expect(await new AssistantService({ api: emptyOnly }).proposeEdits({ window: "a" }, "x")).toEqual({ edits: [], origin: "empty" });
  });

  it("answers guard-rejected for a refusal and passes other failures", async () => {
    expect(await new AssistantService({ api: failing(refusal()) }).proposeEdits({ window: "a" }, "x")).toEqual({
      edits: [],
      origin: "guard-rejected",
    });
    await expect(new AssistantService({ api: failing(new ApiError(500, "")) }).proposeEdits({ window: "a" }, "x")).rejects.toMatchObject({
      status: 500,
    });
  });

  it("bounds a restructure and a rewrite: a time-out after 30 s aborts the request", async () => {
    vi.useFakeTimers();
    const calls = [
      (service: AssistantService) => service.restructure("douleur thoracique", "rec-1"),
      (service: AssistantService) => service.editDocument("Texte", "résume"),
    ];
    for (const call of calls) {
      let signal: AbortSignal | undefined;
      const api = vi.fn((_path: string, options?: { signal?: AbortSignal }) => {
        signal = options?.signal;
        return new Promise<never>(() => undefined);
      }) as unknown as ApiCall;
      const pending = call(new AssistantService({ api })).catch((error: unknown) => error);
      await vi.advanceTimersByTimeAsync(RESTRUCTURE_REQUEST_TIMEOUT_MS - 1);
      expect(signal?.aborted).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(classifyAiFailure(await pending)).toBe("timeout");
      expect(signal?.aborted).toBe(true);
    }
  });

  it("gives up after 20 s with a time-out and aborts the request", async () => {
    vi.useFakeTimers();
    let signal: AbortSignal | undefined;
    const api = vi.fn((_path: string, options?: { signal?: AbortSignal }) => {
      signal = options?.signal;
      return new Promise<never>(() => undefined);
    }) as unknown as ApiCall;
    const pending = new AssistantService({ api }).proposeEdits({ window: "Texte" }, "corrige").catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(EDITS_REQUEST_TIMEOUT_MS - 1);
    expect(signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const error = await pending;
    expect(signal?.aborted).toBe(true);
    expect(classifyAiFailure(error)).toBe("timeout");
  });
});

describe("restructureForRetry", () => {
  it.each([
    ["a text", answering({ text: " Motif : Toux. " }), { text: "Motif : Toux." }],
    ["an empty answer", answering({ text: "  " }), { error: "empty" }],
    ["a guard refusal", failing(refusal()), { error: "refused" }],
    ["an unavailable AI", failing(new ApiError(503, "LLM_UNAVAILABLE")), { error: "llm-unavailable" }],
    ["an unreachable server", failing(new TypeError("Failed to fetch")), { error: "network" }],
  ])("answers %s", async (_label, api, expected) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(await restructureForRetry("toux", "rec-1", new AssistantService({ api }))).toEqual(expected);
  });
});

const request = (fields: Partial<ObservationRequest> = {}): ObservationRequest => ({
  transcript: " Le patient tousse depuis trois jours. ",
  model: { name: "Consultation de médecine générale", content: "<h2>Motif</h2><p>…</p>", aiInstructions: " Sois bref. " },
  textShortcuts: [{ trigger: "tdm", expansion: "tomodensitométrie" }],
  durationSec: 300,
  ...fields,
});

describe("AmbientObservationService", () => {
  it("builds the prompt from the template and sends only what the server needs", () => {
    const body = buildObservationRequest(request({ language: "fr", dictationRecordId: "rec-9" }));
    const lines = (body.transcript as string).split("\n");
    expect(lines.slice(3)).toEqual([
      "Modèle à suivre : Consultation de médecine générale.",
      "TRAME À SUIVRE (conserve les rubriques, remplis-les ; n’invente rien) :",
      "Motif",
      "…",
      "Instructions du modèle : Sois bref.",
      "",
      "TRANSCRIPTION :",
      "Le patient tousse depuis trois jours.",
    ]);
    expect(body).toMatchObject({ language: "fr", dictation_record_id: "rec-9" });
    expect(Object.keys(body).sort()).toEqual(["dictation_record_id", "language", "transcript"]);
  });

  it.each(["Sélection auto", "sélection AUTO (cardio)", "  "])("adds no template line for the template named %j", (name) => {
    const prompt = buildObservationRequest(request({ model: { name, content: "", aiInstructions: "" } })).transcript as string;
    expect(prompt).not.toContain("Modèle à suivre");
    expect(prompt).not.toContain("TRAME");
  });

  it("answers the trimmed observation, and refuses an empty one", async () => {
    expect(await new AmbientObservationService({ api: answering({ text: " Observation. " }) }).generateObservation(request())).toEqual({
      observationText: "Observation.",
    });
    const empty = new AmbientObservationService({ api: answering({}) }).generateObservation(request());
    await expect(empty).rejects.toMatchObject({
      name: "AssistantOutputRejectedError",
      reason: "empty_output",
      reference: "ambient-observation",
    });
    const api = answering({ text: "x" });
    expect(await new AmbientObservationService({ api }).generateObservation(request({ transcript: "  " }))).toEqual({
      observationText: "",
    });
    expect(api).not.toHaveBeenCalled();
  });

  it("refines by an instruction, and fails when the assistant cannot be reached", async () => {
    const api = answering({ text: "Observation affinée." });
    const service = new AmbientObservationService({ api });
    expect(await service.refineObservation("Observation.", " ")).toEqual({ observationText: "Observation." });
    expect(await service.refineObservation("Observation.", "ajoute la tension", "rec-3")).toEqual({
      observationText: "Observation affinée.",
    });
    expect(api).toHaveBeenCalledWith("/api/v1/ai-assistant/tolvek/restructure", {
      method: "POST",
      body: { document: "Observation.", transcript: "ajoute la tension", dictation_record_id: "rec-3" },
    });
    for (const error of [new ApiError(404, ""), new ApiError(501, ""), new TypeError("Failed to fetch")]) {
      await expect(new AmbientObservationService({ api: failing(error) }).refineObservation("Obs.", "ajoute")).rejects.toBe(error);
    }
    await expect(new AmbientObservationService({ api: failing(refusal()) }).refineObservation("Obs.", "x")).rejects.toBeInstanceOf(
      AssistantOutputRejectedError,
    );
  });
});

describe("HTML and text conversions", () => {
  it.each([
    ["two paragraphs", "<p>Un</p><p>Deux</p>", "Un\nDeux"],
    ["line breaks and spaces before them", "<p>Un  <br>Deux</p>", "Un\nDeux"],
    ["headings, lists and a table", "<h1>Titre</h1><ul><li>a</li><li>b</li></ul><table><tr><td>c</td></tr></table>", "Titre\na\nb\nc"],
    ["entities", "<p>a &amp;lt; b</p>", "a &lt; b"],
    ["plain text", "  pas de balise  ", "pas de balise"],
    ["blank", "   ", ""],
  ])("domHtmlToPlainText of %s", (_label, html, text) => {
    expect(domHtmlToPlainText(html)).toBe(text);
  });

  it("reads the text of hostile HTML without running or loading anything", () => {
    const hook = vi.fn();
    (globalThis as { __tolvekHook?: () => void }).__tolvekHook = hook;
    const text = domHtmlToPlainText('<p>Texte</p><img src="x" onerror="__tolvekHook()"><script>__tolvekHook()</script>');
    expect(text).toContain("Texte");
    expect(hook).not.toHaveBeenCalled();
  });

  it.each([
    ["blank", "  ", ""],
    ["paragraphs and line breaks", "Un\r\nDeux\n\n\nTrois & <4>", "<p>Un<br>Deux</p><p>Trois &amp; &lt;4&gt;</p>"],
    ["HTML kept", "<p>Déjà <b>HTML</b></p>", "<p>Déjà <b>HTML</b></p>"],
    [
      "HTML sanitized",
      '<p onclick="x()">Texte</p><script>alert(1)</script><a href="javascript:alert(1)">lien</a>',
      "<p>Texte</p><a>lien</a>",
    ],
  ])("ensureHtml of %s", (_label, text, html) => {
    expect(ensureHtml(text)).toBe(html);
  });

  it("stores a dictated text as paragraphs, an empty one as an empty paragraph", () => {
    expect(plainTextToHtml("")).toBe("<p></p>");
    expect(plainTextToHtml(' Il dit "oui"\n\nFin ')).toBe("<p>Il dit &quot;oui&quot;</p><p>Fin</p>");
  });

  it.each([
    ["<p>", true],
    ["</div>", true],
    ["a < b et c > d", false],
    ["<3 bisous", false],
  ])("looksLikeHtml(%j) is %s", (text, expected) => {
    expect(looksLikeHtml(text)).toBe(expected);
  });
});
