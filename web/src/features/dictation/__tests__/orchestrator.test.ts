import { describe, expect, it, vi } from "vitest";
import type { DataEvent } from "@/features/remote";
import { LocalOccupancyStore } from "../occupancy/local-occupancy-store";
import type { Occupant } from "@/shared/model";
import { ApiError } from "@/shared/session";
import { memoryDocuments } from "./session-fixture";
import { createRecordingOrchestrator, withActivityEvents } from "../session/orchestrator";
import { createAutoTitler } from "../title/auto-title";

const other: Occupant = {
  workstationId: "ws-web-mobile",
  workstationKind: "web-mobile",
  mode: "dictation",
  surface: "out-of-app",
  activityId: "act-phone",
};

/** The page open on screen, when a test has one: the document it holds and its text. */
type OpenPage = { documentId: string; text: string } | null;

function setup(documents = memoryDocuments(), occupancy = new LocalOccupancyStore(), page: OpenPage = null) {
  let id = 0;
  const published: DataEvent[] = [];
  const requestAutoTitle = vi.fn(async () => null);
  const documentPage = (documentId: string) => (page?.documentId === documentId ? { getPlainText: () => page.text } : null);
  const core = createRecordingOrchestrator({
    occupancy,
    documents,
    documentPage,
    workstation: () => ({ id: "ws-desktop", kind: "desktop" }),
    newId: () => `act-${++id}`,
    now: () => new Date(Date.UTC(2025, 2, 1, 8, 0, id)),
  });
  const orchestrator = withActivityEvents(core, { publish: (event) => published.push(event), requestAutoTitle, documents, documentPage });
  return { orchestrator, documents, occupancy, published, requestAutoTitle };
}

describe("starting sessions", () => {
  it("refuses in-app starts of every mode while an out-of-app dictation runs", async () => {
    const { orchestrator } = setup(memoryDocuments({ d: {} }));
    expect((await orchestrator.startOutOfApp("dictation")).status).toBe("started");
    expect(orchestrator.areInAppControlsDisabled()).toBe(true);
    for (const mode of ["dictation", "assistant", "consultation"] as const) {
      expect(await orchestrator.startInApp(mode, { documentId: "d" })).toEqual({ status: "in-app-controls-disabled" });
    }
  });

  it("answers already-recording for the same slot on either surface, and lets a consultation run beside a dictation", async () => {
    const { orchestrator } = setup(memoryDocuments({ d: {} }));
    const dictation = await orchestrator.startInApp("dictation", { documentId: "d" });
    expect(await orchestrator.startOutOfApp("assistant")).toEqual({ status: "already-recording", activityId: dictation.activityId });
    const consultation = await orchestrator.startInApp("consultation", { documentId: "d" });
    expect(consultation.status).toBe("started");
    expect(orchestrator.getLiveInAppClassic()?.id).toBe(dictation.activityId);
    expect(orchestrator.getLiveInAppAmbient()?.id).toBe(consultation.activityId);
  });

  it("answers the holder on a conflict, creating no document, and takes the slot over when asked", async () => {
    const occupancy = new LocalOccupancyStore();
    await occupancy.claim("classic", other);
    const { orchestrator, documents } = setup(memoryDocuments(), occupancy);
    expect(await orchestrator.startInApp("dictation")).toEqual({ status: "occupancy-conflict", occupant: other });
    expect(documents.create).not.toHaveBeenCalled();

    const started = await orchestrator.startInApp("dictation", { stealOccupancy: true });
    expect(started).toMatchObject({ status: "started", documentId: "doc-1" });
    expect(documents.records.get("doc-1")).toMatchObject({ title: "Sans titre", htmlContent: "<p></p>", textContent: "" });
    expect(await occupancy.get("classic")).toMatchObject({
      workstationId: "ws-desktop",
      activityId: started.activityId,
      surface: "in-app",
    });
  });

  it("seeds the session with the document's text unless a seed is given", async () => {
    const { orchestrator } = setup(memoryDocuments({ d: { textContent: "Antécédents." } }));
    const seeded = await orchestrator.startInApp("dictation", { documentId: "d" });
    expect(orchestrator.getActivity(seeded.activityId!)?.seedText).toBe("Antécédents.");
    await orchestrator.stop(seeded.activityId!);
    const given = await orchestrator.startInApp("dictation", { documentId: "d", seedText: "" });
    expect(orchestrator.getActivity(given.activityId!)?.seedText).toBe("");
  });

  it("releases the slot when the start fails after the claim", async () => {
    const documents = memoryDocuments();
    const occupancy = new LocalOccupancyStore();
    const { orchestrator } = setup(documents, occupancy);
    vi.mocked(documents.create).mockRejectedValueOnce(new Error("Impossible de joindre le serveur"));
    await expect(orchestrator.startInApp("dictation")).rejects.toThrow("Impossible de joindre le serveur");
    vi.mocked(documents.create).mockResolvedValueOnce({ id: "", title: "Sans titre", textContent: "" });
    await expect(orchestrator.startInApp("dictation")).rejects.toThrow("Document in-app manquant.");
    expect(await occupancy.get("classic")).toBeNull();
    expect(orchestrator.isInAppRecording()).toBe(false);
  });
});

describe("a slot left by the page before a reload", () => {
  const holding = (workstationId: string, activityId: string): Occupant => ({
    workstationId,
    workstationKind: "desktop",
    mode: "consultation",
    surface: "in-app",
    activityId,
  });

  it.each([
    { holder: "the left session, on this workstation", occupant: holding("ws-desktop", "act-left"), freed: true },
    { holder: "another workstation", occupant: holding("ws-other", "act-left"), freed: false },
    { holder: "a newer session of this workstation", occupant: holding("ws-desktop", "act-newer"), freed: false },
  ])("is given back only while $holder holds it", async ({ occupant, freed }) => {
    const occupancy = new LocalOccupancyStore();
    await occupancy.claim("ambient", occupant);
    const { orchestrator } = setup(memoryDocuments(), occupancy);
    await orchestrator.releaseLeftBehind("ambient", "act-left");
    expect(await occupancy.get("ambient")).toEqual(freed ? null : occupant);
  });

  it("leaves a session of this page to its own stop", async () => {
    const occupancy = new LocalOccupancyStore();
    const { orchestrator } = setup(memoryDocuments({ d: {} }), occupancy);
    const { activityId } = await orchestrator.startInApp("consultation", { documentId: "d" });
    await orchestrator.releaseLeftBehind("ambient", activityId!);
    expect(await occupancy.get("ambient")).toMatchObject({ activityId });
  });
});

describe("live text and stop", () => {
  it("writes the composed text into the document and publishes every change", async () => {
    const { orchestrator, documents, published, occupancy } = setup(memoryDocuments({ d: { textContent: "Texte." } }));
    const updates: string[] = [];
    orchestrator.onActivityUpdated((activity) => updates.push(activity.liveText));
    const { activityId } = await orchestrator.startInApp("dictation", { documentId: "d" });
    await orchestrator.applyLiveText(activityId!, "Suite", "partial");
    expect(documents.records.get("d")).toMatchObject({ textContent: "Texte. Suite", htmlContent: "<p>Texte. Suite</p>" });
    await orchestrator.applyLiveText(activityId!, "Suite finale", "committed");
    await orchestrator.stop(activityId!);
    await orchestrator.stop(activityId!);

    expect(updates).toEqual(["Suite", "Suite finale"]);
    expect(published.map((event) => [event.type, "activity" in event ? event.activity.status : null])).toEqual([
      ["activity.created", "recording"],
      ["activity.updated", "recording"],
      ["activity.updated", "recording"],
      ["activity.updated", "stopped"],
    ]);
    expect(orchestrator.getActivity(activityId!)).toMatchObject({
      status: "stopped",
      liveText: "Suite finale",
      endedAt: expect.any(String),
    });
    expect(await occupancy.get("classic")).toBeNull();
    await expect(orchestrator.applyLiveText(activityId!, "encore", "partial")).rejects.toThrow(
      "Impossible d’écrire dans une activité arrêtée.",
    );
    await expect(orchestrator.applyLiveText("inconnue", "x", "partial")).rejects.toThrow("Activité introuvable : inconnue");
  });

  it("does not overwrite a text the user changed in a session begun on an empty document", async () => {
    const { orchestrator, documents } = setup(memoryDocuments({ d: {} }));
    const { activityId } = await orchestrator.startInApp("dictation", { documentId: "d" });
    await orchestrator.applyLiveText(activityId!, "Bonjour", "committed");
    documents.records.get("d")!.textContent = "Texte retapé par le médecin";
    await orchestrator.applyLiveText(activityId!, "madame", "committed");
    expect(documents.records.get("d")!.textContent).toBe("Texte retapé par le médecin");
  });

  /** Documents on a slow link: a read answers late what was there when asked; a write lands late. */
  function slowDocuments() {
    const documents = memoryDocuments({ d: {} });
    const held: Array<() => void> = [];
    const hold = <T>(work: () => Promise<T>) => new Promise<T>((resolve, reject) => held.push(() => void work().then(resolve, reject)));
    const { get, update } = documents;
    documents.get = vi.fn((id: string) => {
      const read = get(id);
      return hold(() => read);
    });
    documents.update = vi.fn((id: string, patch) => hold(() => update(id, patch)));
    const written = () => vi.mocked(update).mock.calls.map(([, patch]) => patch.textContent);
    /** Lets every held call through, latest first as a busy network may, until nothing waits. */
    const drain = async () => {
      for (let turn = 0; turn < 50; turn++) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        const next = held.pop();
        if (!next) return;
        next();
      }
    };
    return { documents, held, written, drain };
  }

  it("a partial read before the final text is written never lands after it", async () => {
    const { documents, held, written, drain } = slowDocuments();
    const { orchestrator } = setup(documents);
    vi.mocked(documents.get).mockImplementationOnce(async () => ({ id: "d", title: "Sans titre", textContent: "" }));
    const { activityId } = await orchestrator.startInApp("dictation", { documentId: "d" });

    const partial = orchestrator.applyLiveText(activityId!, "Bonjour doc", "partial");
    await vi.waitFor(() => expect(held).toHaveLength(1)); // the partial's read of the document waits
    const final = orchestrator.applyLiveText(activityId!, "Bonjour docteur.", "committed");
    await drain();
    await Promise.all([partial, final]);

    expect(written()).toEqual(["Bonjour doc", "Bonjour docteur."]);
    expect(documents.records.get("d")!.textContent).toBe("Bonjour docteur.");
  });

  it("writes one document at a time, newest text last, skipping partials overtaken while waiting", async () => {
    const { documents, held, written, drain } = slowDocuments();
    const { orchestrator } = setup(documents);
    vi.mocked(documents.get).mockImplementationOnce(async () => ({ id: "d", title: "Sans titre", textContent: "" }));
    const { activityId } = await orchestrator.startInApp("dictation", { documentId: "d" });

    const writes = [orchestrator.applyLiveText(activityId!, "Un", "partial")];
    await vi.waitFor(() => expect(held).toHaveLength(1));
    for (const text of ["Un deux", "Un deux trois", "Un deux trois quatre"])
      writes.push(orchestrator.applyLiveText(activityId!, text, "partial"));
    await drain();
    await Promise.all(writes);

    expect(written()).toEqual(["Un", "Un deux trois quatre"]);
  });

  it("a partial that comes after the final text is not written into the document", async () => {
    const { orchestrator, documents } = setup(memoryDocuments({ d: {} }));
    const { activityId } = await orchestrator.startInApp("dictation", { documentId: "d" });
    await orchestrator.applyLiveText(activityId!, "Compte rendu final.", "committed");
    await orchestrator.applyLiveText(activityId!, "final", "partial");
    await orchestrator.stop(activityId!);

    expect(documents.records.get("d")!.textContent).toBe("Compte rendu final.");
    expect(orchestrator.getActivity(activityId!)).toMatchObject({ status: "stopped", liveText: "Compte rendu final." });
  });

  it("asks for a title after text that will stay, never for a partial one", async () => {
    const { orchestrator, requestAutoTitle } = setup(memoryDocuments({ d: {} }));
    const { activityId } = await orchestrator.startInApp("dictation", { documentId: "d" });
    await orchestrator.applyLiveText(activityId!, "Bilan", "partial");
    await orchestrator.applyLiveText(activityId!, "Bilan annuel", "committed");
    await vi.waitFor(() => expect(requestAutoTitle).toHaveBeenCalledTimes(1));
    expect(requestAutoTitle).toHaveBeenCalledWith({ documentId: "d", title: "Sans titre", bodyText: "Bilan annuel", phase: "committed" });
  });

  it("leaves the body of a document open on a page to that page, and titles it from the page's text", async () => {
    const page = { documentId: "d", text: "" };
    const { orchestrator, documents, requestAutoTitle } = setup(memoryDocuments({ d: {}, e: {} }), undefined, page);
    const updates: string[] = [];
    orchestrator.onActivityUpdated((activity) => updates.push(`${activity.documentId}:${activity.liveText}`));
    const { activityId } = await orchestrator.startInApp("dictation", { documentId: "d" });
    await orchestrator.applyLiveText(activityId!, "Bilan", "partial");
    page.text = "Bilan annuel";
    await orchestrator.applyLiveText(activityId!, "Bilan annuel", "committed");
    await orchestrator.stop(activityId!);

    expect(updates).toEqual(["d:Bilan", "d:Bilan annuel"]);
    expect(documents.update).not.toHaveBeenCalled();
    await vi.waitFor(() =>
      expect(requestAutoTitle).toHaveBeenCalledWith(expect.objectContaining({ documentId: "d", bodyText: "Bilan annuel" })),
    );

    // Another document, not open on the page, still gets the text written.
    const other = await orchestrator.startInApp("dictation", { documentId: "e" });
    await orchestrator.applyLiveText(other.activityId!, "Ordonnance", "committed");
    expect(documents.records.get("e")).toMatchObject({ textContent: "Ordonnance" });
  });

  it("tells the controls listeners after every start attempt and stop", async () => {
    const { orchestrator } = setup();
    const seen: boolean[] = [];
    orchestrator.onInAppControlsChanged(() => seen.push(orchestrator.areInAppControlsDisabled()));
    const { activityId } = await orchestrator.startOutOfApp("dictation");
    await orchestrator.startInApp("dictation");
    await orchestrator.stop(activityId!);
    expect(seen).toEqual([true, true, false]);
  });
});

describe("automatic title", () => {
  const request = { documentId: "d", title: "Sans titre", bodyText: "Bilan annuel", phase: "committed" as const };

  it("titles an untitled document once, and tells the subscribers", async () => {
    const documents = memoryDocuments({ d: { textContent: "Bilan annuel" } });
    const generator = { generateTitleFromBody: vi.fn(async () => "Bilan annuel") };
    const titler = createAutoTitler(generator, documents);
    const notices: string[] = [];
    titler.subscribe((notice) => notices.push(notice.title));
    const [first, second] = await Promise.all([titler.requestAutoTitle(request), titler.requestAutoTitle(request)]);
    expect([first, second]).toEqual(["Bilan annuel", "Bilan annuel"]);
    expect(await titler.requestAutoTitle(request)).toBeNull();
    expect(generator.generateTitleFromBody).toHaveBeenCalledTimes(1);
    expect(documents.records.get("d")!.title).toBe("Bilan annuel");
    expect(notices).toEqual(["Bilan annuel"]);
  });

  it.each([
    ["a partial text", { phase: "partial" as const }, "Titre", {}],
    ["a document already named", { title: "Compte rendu" }, "Titre", {}],
    ["a blank body", { bodyText: "\u00a0 " }, "Titre", {}],
    ["a generated « Sans titre »", {}, "Sans titre", {}],
    ["a document named meanwhile", {}, "Titre", { title: "Nommé par le médecin" }],
  ])("leaves the title alone for %s", async (_label, changes, generated, stored) => {
    const documents = memoryDocuments({ d: { textContent: "Bilan", ...stored } });
    const titler = createAutoTitler({ generateTitleFromBody: async () => generated }, documents);
    expect(await titler.requestAutoTitle({ ...request, ...changes })).toBeNull();
    expect(documents.update).not.toHaveBeenCalled();
  });

  const unavailable = () => new ApiError(503, "Service indisponible");
  it.each([
    ["the update's read refused twice", "update", [unavailable(), unavailable()], "Bilan annuel", 3],
    ["its own read refused, then the network lost", "get", [unavailable(), new TypeError("Failed to fetch")], "Bilan annuel", 3],
    ["every try refused", "update", [unavailable(), unavailable(), unavailable()], null, 3],
    ["the document gone", "update", [new ApiError(404, "Document introuvable")], null, 1],
  ] as const)("writes a generated title again when %s", async (_label, step, failures, written, tries) => {
    const documents = memoryDocuments({ d: { textContent: "Bilan annuel" } });
    const write = vi.mocked(documents[step]);
    for (const failure of failures) write.mockRejectedValueOnce(failure);
    const titler = createAutoTitler({ generateTitleFromBody: async () => "Bilan annuel" }, documents, [0, 0]);
    expect(await titler.requestAutoTitle(request)).toBe(written);
    expect(documents.records.get("d")!.title).toBe(written ?? "Sans titre");
    expect(write).toHaveBeenCalledTimes(tries);
  });

  it("does not write a generated title over the one the physician gave while a refused write waited", async () => {
    const documents = memoryDocuments({ d: { textContent: "Bilan annuel" } });
    vi.mocked(documents.update).mockImplementationOnce(async () => {
      documents.records.get("d")!.title = "Nommé par le médecin";
      throw unavailable();
    });
    const titler = createAutoTitler({ generateTitleFromBody: async () => "Bilan annuel" }, documents, [0]);
    expect(await titler.requestAutoTitle(request)).toBeNull();
    expect(documents.records.get("d")!.title).toBe("Nommé par le médecin");
    expect(documents.update).toHaveBeenCalledTimes(1);
  });

  it("stays silent and does not try again after a failure", async () => {
    const generator = { generateTitleFromBody: vi.fn(async () => Promise.reject(new Error("Réponse chat : identifiant manquant"))) };
    const titler = createAutoTitler(generator, memoryDocuments({ d: {} }));
    expect(await titler.requestAutoTitle(request)).toBeNull();
    expect(await titler.requestAutoTitle(request)).toBeNull();
    expect(generator.generateTitleFromBody).toHaveBeenCalledTimes(1);
  });
});
