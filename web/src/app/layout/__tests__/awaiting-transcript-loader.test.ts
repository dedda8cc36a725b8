import { describe, expect, it } from "vitest";
import { awaitingLoaderLabel, shouldShowAwaitingLoader } from "../awaiting-transcript-loader";
import type { LayoutDictationView } from "../layout-feeds";

const view = (patch: Partial<LayoutDictationView>): LayoutDictationView => ({
  status: "processing",
  transcript: "",
  present: "",
  stage: null,
  ...patch,
});

describe("the waiting loader", () => {
  it.each([
    [view({}), true],
    [view({ present: "  \n ", transcript: "\t" }), true],
    [view({ present: "Patiente de 52 ans" }), false],
    [view({ transcript: "Compte rendu" }), false],
    [view({ status: "recording" }), false],
    [view({ status: "idle" }), false],
    [view({ status: "error" }), false],
  ])("%j shows: %s", (state, expected) => {
    expect(shouldShowAwaitingLoader(state)).toBe(expected);
  });

  it("names the restructuring stage, and transcription otherwise", () => {
    expect(awaitingLoaderLabel("structuring")).toBe("Restructuration…");
    expect(awaitingLoaderLabel("transcribing")).toBe("Transcription…");
    expect(awaitingLoaderLabel(null)).toBe("Transcription…");
  });
});
