import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { locateEdit, type EditInput } from "../locate-edit";

interface PlacingCase {
  name: string;
  text: string;
  edit: EditInput;
  window?: [number, number];
  caret?: number;
  placed: [number, number] | null;
}

// The host's placer runs the same table in its own suite.
const table = JSON.parse(readFileSync(resolve(process.cwd(), "../native/tests/deep_text/placing_cases.json"), "utf8")) as {
  cases: PlacingCase[];
};

describe("the placing cases shared with the host", () => {
  it.each(table.cases.map((c) => [c.name, c] as const))("%s", (_name, c) => {
    // Only the shown passage is searched; a document has no caret.
    const [start, end] = c.window ?? [0, c.text.length];
    const range = locateEdit(c.text.slice(start, end), c.edit);
    expect(range && [start + range.start, start + range.end]).toEqual(c.placed);
  });
});
