import { describe, expect, it } from "vitest";
import {
  applyActivityText,
  canWriteLiveText,
  composeActivityText,
  createActivity,
  stopActivity,
  occupancySlotForMode,
  recordModeForMode,
  type Activity,
} from "@/shared/model";

const activity = (fields: Partial<Activity> = {}): Activity => ({
  ...createActivity({
    id: "act-1",
    mode: "dictation",
    surface: "in-app",
    workstationId: "ws-desktop",
    workstationKind: "desktop",
    documentId: "doc-1",
    startedAt: "2025-03-01T08:00:00.000Z",
  }),
  ...fields,
});

describe("modes", () => {
  it.each([
    ["dictation", "voice_dictation", "classic"],
    ["assistant", "assistant", "classic"],
    ["consultation", "ambient_transcription", "ambient"],
    ["inconnu", "voice_dictation", "classic"],
    ["", "voice_dictation", "classic"],
  ])("%s records as %s in the %s slot", (mode, recordMode, slot) => {
    expect(recordModeForMode(mode)).toBe(recordMode);
    expect(occupancySlotForMode(mode)).toBe(slot);
  });
});

describe("activity", () => {
  it("refuses a surface that contradicts the document", () => {
    const base = { id: "a", mode: "dictation" as const, workstationId: "w", workstationKind: "k", startedAt: "t" };
    expect(() => createActivity({ ...base, surface: "in-app" })).toThrow("Une activité in-app exige un document.");
    expect(() => createActivity({ ...base, surface: "out-of-app", documentId: "doc" })).toThrow(
      "Une activité hors-app n’a pas de document Tolvek.",
    );
    expect(createActivity({ ...base, surface: "out-of-app" })).toMatchObject({ documentId: null, seedText: "", status: "recording" });
  });

  it.each([
    ["", "Suite", "Suite"],
    ["Texte.", "", "Texte."],
    ["Texte.", "Suite", "Texte. Suite"],
    ["Texte. ", "Suite", "Texte. Suite"],
    ["Texte.", " Suite", "Texte. Suite"],
    ["Texte.\n", "Suite", "Texte.\nSuite"],
  ])("seed %j and live %j compose %j", (seedText, liveText, expected) => {
    expect(composeActivityText({ seedText, liveText })).toBe(expected);
  });

  it("writes partial, committed and generated text by their rules", () => {
    const steps: Array<[string, "partial" | "committed" | "generated", string, string, string]> = [
      ["Bon", "committed", "Bon", "Bon", "recording"],
      ["jour", "partial", "Bon jour", "Bon", "recording"],
      ["soir", "committed", "Bon soir", "Bon soir", "recording"],
      ["Texte généré.", "generated", "Texte généré.", "Texte généré.", "generating"],
    ];
    let current = activity();
    for (const [text, phase, live, committed, status] of steps) {
      const before = current;
      current = applyActivityText(current, text, phase);
      expect(current, `${phase} ${text}`).toMatchObject({ liveText: live, committedText: committed, status });
      expect(before).not.toBe(current);
    }
    expect(applyActivityText(activity(), "  seul  ", "partial").liveText).toBe("seul");
  });

  it("stops with the committed text, or the live one when nothing was committed, and then refuses writes", () => {
    const committed = stopActivity(applyActivityText(applyActivityText(activity(), "Bon", "committed"), "jour", "partial"), "fin");
    expect(committed).toMatchObject({ status: "stopped", endedAt: "fin", liveText: "Bon" });
    expect(stopActivity(applyActivityText(activity(), "brouillon", "partial"), "fin").liveText).toBe("brouillon");
    expect(() => applyActivityText(committed, "x", "partial")).toThrow("Impossible d’écrire dans une activité arrêtée.");
  });

  it.each([
    ["", "", "Nouveau", true],
    ["\u00a0 ", "", "Nouveau", true],
    ["Ancien", "Ancien", "Ancien suite", true],
    ["Ancien", "", "Ancien suite", true],
    ["Bon", "", "Bon jour", true],
    ["Texte modifié par le médecin", "", "Texte dicté", false],
    ["Texte", "", "   ", false],
    ["Texte\u00a0", "", "Texte suite", true],
  ])("existing %j, seed %j, composed %j: write %s", (existing, seed, composed, allowed) => {
    expect(canWriteLiveText(existing, seed, composed)).toBe(allowed);
  });
});
