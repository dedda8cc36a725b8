import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocumentPatch, DocumentRecord } from "../../model";
import { createDocumentSaveQueue, type AutosaveSource, type FailureVerdict } from "../save-queue";
import { remoteVersionStep, type RemoteVersionInput } from "../remote-versions";

const record = (fields: Partial<DocumentRecord> = {}): DocumentRecord => ({
  id: "d1",
  documentType: "tolvek",
  title: "Sans titre",
  textContent: "",
  htmlContent: "<p></p>",
  createdAt: "2024-05-01T10:00:00.000Z",
  updatedAt: "2024-05-01T10:00:00.000Z",
  status: "draft",
  ...fields,
});

function setup(source: Partial<AutosaveSource> = {}, verdict: FailureVerdict = "retry") {
  const saves: DocumentPatch[] = [];
  const answers: Array<(value: DocumentRecord) => void> = [];
  const refusals: Array<(error: unknown) => void> = [];
  const onSaved = vi.fn();
  const onFailed = vi.fn(() => verdict);
  const rescue = { keep: vi.fn(), forget: vi.fn() };
  const autosave = createDocumentSaveQueue({
    documentId: "d1",
    source: {
      editorBody: () => ({ html: "<p>éditeur</p>", text: "éditeur" }),
      recordHtml: () => "<p>chargé</p>",
      title: () => "Lettre",
      ...source,
    },
    save: (_id, patch) => {
      saves.push(patch);
      return new Promise((resolve, reject) => {
        answers.push(resolve);
        refusals.push(reject);
      });
    },
    onSaved,
    onFailed,
    rescue,
  });
  return { autosave, saves, answers, refusals, onSaved, onFailed, rescue };
}

/** Lets the answers given so far reach the queue. */
const settleAnswers = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the save queue", () => {
  it("saves once, 800 ms after the last of several edits, with what they changed", () => {
    const { autosave, saves } = setup();
    autosave.schedule({ title: "Courrier" });
    vi.advanceTimersByTime(500);
    autosave.schedule({ htmlContent: "<p><strong>gras</strong></p>", textContent: "gras" });
    vi.advanceTimersByTime(799);
    expect(saves).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(saves).toEqual([{ htmlContent: "<p><strong>gras</strong></p>", textContent: "gras", title: "Courrier" }]);
    vi.advanceTimersByTime(5000);
    expect(saves).toHaveLength(1);
  });

  it.each([
    ["the editor's body and the page's title", {}, { htmlContent: "<p>éditeur</p>", textContent: "éditeur", title: "Lettre" }],
    [
      "the loaded body before the editor exists",
      { editorBody: () => null },
      { htmlContent: "<p>chargé</p>", textContent: "chargé", title: "Lettre" },
    ],
    ["no title while the stored one must stay", { title: () => undefined }, { htmlContent: "<p>éditeur</p>", textContent: "éditeur" }],
  ])("fills in %s", (_name, source, expected) => {
    const { autosave, saves } = setup(source);
    autosave.schedule();
    vi.advanceTimersByTime(800);
    expect(saves).toEqual([expected]);
  });

  it("flush saves what waits at once, and nothing when nothing waits", () => {
    const { autosave, saves } = setup();
    expect(autosave.flush()).toBeNull();
    autosave.schedule({ title: "Départ" });
    expect(autosave.hasPending()).toBe(true);
    void autosave.flush();
    expect(saves).toHaveLength(1);
    expect(autosave.hasPending()).toBe(false);
    vi.advanceTimersByTime(800);
    expect(saves).toHaveLength(1);
  });

  it("remembers each save on its way until it is answered or its echo comes back", async () => {
    const { autosave, answers, onSaved } = setup();
    autosave.schedule({ htmlContent: "<p>un</p>" });
    const first = autosave.flush()!;
    autosave.schedule({ htmlContent: "<p>deux</p>" });
    const second = autosave.flush()!;
    expect(autosave.inFlightHtml()).toEqual(["<p>un</p>", "<p>deux</p>"]);

    expect(autosave.takeEcho("<p>deux</p>")).toBe(true);
    expect(autosave.takeEcho("<p>deux</p>")).toBe(false);
    answers[0]!(record({ htmlContent: "<p>un</p>" }));
    await first;
    expect(autosave.inFlightHtml()).toEqual([]);
    answers[1]!(record({ htmlContent: "<p>deux</p>" }));
    await second;
    expect(onSaved).toHaveBeenCalledTimes(2);
  });
});

describe("a save that fails", () => {
  it("is tried again with a growing delay, the text counting as unsaved and kept aside until one succeeds", async () => {
    const { autosave, saves, answers, refusals, rescue } = setup();
    autosave.schedule({ htmlContent: "<p>TA 12/8</p>", textContent: "TA 12/8" });
    await vi.advanceTimersByTimeAsync(800);
    expect(rescue.keep).toHaveBeenLastCalledWith({ htmlContent: "<p>TA 12/8</p>", textContent: "TA 12/8", title: "Lettre" });
    refusals[0]!(new Error("503"));
    await settleAnswers();
    expect(autosave.state()).toMatchObject({ unsaved: true, waiting: true });

    // No keystroke: the same text goes again after 1 s, then after 2 s.
    await vi.advanceTimersByTimeAsync(999);
    expect(saves).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves).toHaveLength(2);
    refusals[1]!(new Error("503"));
    await vi.advanceTimersByTimeAsync(1999);
    expect(saves).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves.map((patch) => patch.htmlContent)).toEqual(["<p>TA 12/8</p>", "<p>TA 12/8</p>", "<p>TA 12/8</p>"]);
    expect(rescue.forget).not.toHaveBeenCalled();

    answers[2]!(record({ htmlContent: "<p>TA 12/8</p>" }));
    await settleAnswers();
    expect(autosave.state()).toEqual({ waiting: false, sending: 0, unsaved: false, stopped: false });
    expect(rescue.forget).toHaveBeenCalledOnce();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(saves).toHaveLength(3);
  });

  it("an edit typed after the failure is what goes next, at the usual quiet time", async () => {
    const { autosave, saves, refusals } = setup();
    autosave.schedule({ htmlContent: "<p>un</p>", textContent: "un", title: "Courrier" });
    await vi.advanceTimersByTimeAsync(800);
    autosave.schedule({ htmlContent: "<p>un deux</p>", textContent: "un deux" });
    refusals[0]!(new Error("réseau"));
    await vi.advanceTimersByTimeAsync(800);
    expect(saves.at(-1)).toEqual({ htmlContent: "<p>un deux</p>", textContent: "un deux", title: "Courrier" });
  });

  it("an older failed save is not sent again over a newer one, except for a title only it carried", async () => {
    const { autosave, saves, refusals, answers } = setup({ title: () => undefined });
    autosave.schedule({ title: "Courrier" });
    void autosave.flush();
    autosave.schedule({ htmlContent: "<p>plus récent</p>", textContent: "plus récent" });
    void autosave.flush();
    refusals[0]!(new Error("503"));
    answers[1]!(record({ htmlContent: "<p>plus récent</p>" }));
    await settleAnswers();
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves).toHaveLength(3);
    expect(saves[2]).toMatchObject({ title: "Courrier", htmlContent: "<p>éditeur</p>" });
  });

  it("a document gone elsewhere stops the saves and forgets the copy kept aside", async () => {
    const { autosave, saves, refusals, rescue } = setup({}, "stop");
    autosave.schedule({ htmlContent: "<p>x</p>" });
    await vi.advanceTimersByTimeAsync(800);
    refusals[0]!(new Error("404"));
    await settleAnswers();
    autosave.schedule({ htmlContent: "<p>y</p>" });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(saves).toHaveLength(1);
    expect(autosave.state().stopped).toBe(true);
    expect(rescue.forget).toHaveBeenCalledOnce();
  });

  it("settle sends what waits at once and answers whether the newest text got saved", async () => {
    const { autosave, saves, answers, refusals } = setup();
    autosave.schedule({ htmlContent: "<p>a</p>" });
    const first = autosave.settle();
    expect(saves).toHaveLength(1);
    answers[0]!(record());
    expect(await first).toBe(true);

    autosave.schedule({ htmlContent: "<p>b</p>" });
    const second = autosave.settle();
    refusals[1]!(new Error("503"));
    expect(await second).toBe(false);
  });
});

describe("versions of the open document from elsewhere", () => {
  const base: RemoteVersionInput = {
    incoming: record({ updatedAt: "2024-05-01T10:00:05.000Z", htmlContent: "<p>distant</p>" }),
    loaded: true,
    knownVersion: "2024-05-01T10:00:00.000Z",
    knownHtml: "<p>chargé</p>",
    proposalsPending: false,
    inFlightHtml: [],
    editorHtml: "<p>local</p>",
  };
  it.each([
    ["a later version with another body is loaded", {}, { take: true, body: "load" }],
    ["an equal version is ignored", { knownVersion: "2024-05-01T10:00:05.000Z" }, { take: false }],
    ["an older version is ignored", { knownVersion: "2024-05-01T10:00:09.000Z" }, { take: false }],
    ["nothing known yet: any version is taken", { knownVersion: null }, { take: true, body: "load" }],
    ["nothing loaded: ignored", { loaded: false }, { take: false }],
    ["another body while proposals are on screen: kept aside", { proposalsPending: true }, { take: true, body: "conflict" }],
    ["another body while edits typed here wait: kept aside", { pendingEdits: true }, { take: true, body: "conflict" }],
    ["another body while a save of ours is on its way: kept aside", { inFlightHtml: ["<p>local</p>"] }, { take: true, body: "conflict" }],
    [
      "only the title changed elsewhere while edits wait: the body stays",
      { pendingEdits: true, incoming: record({ updatedAt: "2024-05-01T10:00:05.000Z", htmlContent: "<p>chargé</p>" }) },
      { take: true, body: "same" },
    ],
    ["an older version while edits wait: ignored", { pendingEdits: true, knownVersion: "2024-05-01T10:00:09.000Z" }, { take: false }],
    ["the echo of a save of ours leaves the editor alone", { inFlightHtml: ["<p>distant</p>"] }, { take: true, body: "echo" }],
    ["the editor already shows that body", { editorHtml: "<p>distant</p>" }, { take: true, body: "same" }],
  ] as [string, Partial<RemoteVersionInput>, unknown][])("%s", (_name, change, expected) => {
    expect(remoteVersionStep({ ...base, ...change })).toEqual(expected);
  });
});
