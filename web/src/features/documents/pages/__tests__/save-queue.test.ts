import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocumentPatch, DocumentRecord } from "../../model";
import { createDocumentAutosave, type AutosaveSource } from "../autosave";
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

function setup(source: Partial<AutosaveSource> = {}) {
  const saves: DocumentPatch[] = [];
  const answers: Array<(value: DocumentRecord) => void> = [];
  const onSaved = vi.fn();
  const onFailed = vi.fn();
  const autosave = createDocumentAutosave({
    documentId: "d1",
    source: { editorBody: () => ({ html: "<p>éditeur</p>", text: "éditeur" }), recordHtml: () => "<p>chargé</p>", title: () => "Lettre", ...source },
    save: (_id, patch) => {
      saves.push(patch);
      return new Promise((resolve) => answers.push(resolve));
    },
    onSaved,
    onFailed,
  });
  return { autosave, saves, answers, onSaved, onFailed };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("autosave", () => {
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
    ["the loaded body before the editor exists", { editorBody: () => null }, { htmlContent: "<p>chargé</p>", textContent: "chargé", title: "Lettre" }],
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

describe("versions of the open document from elsewhere", () => {
  const base: RemoteVersionInput = {
    incoming: record({ updatedAt: "2024-05-01T10:00:05.000Z", htmlContent: "<p>distant</p>" }),
    loaded: true,
    knownVersion: "2024-05-01T10:00:00.000Z",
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
    ["proposals on screen: ignored", { proposalsPending: true }, { take: false }],
    ["edits typed here and not saved yet: ignored", { pendingEdits: true }, { take: false }],
    ["the echo of a save of ours leaves the editor alone", { inFlightHtml: ["<p>distant</p>"] }, { take: true, body: "echo" }],
    ["the editor already shows that body", { editorHtml: "<p>distant</p>" }, { take: true, body: "same" }],
  ] as [string, Partial<RemoteVersionInput>, unknown][])("%s", (_name, change, expected) => {
    expect(remoteVersionStep({ ...base, ...change })).toEqual(expected);
  });
});
