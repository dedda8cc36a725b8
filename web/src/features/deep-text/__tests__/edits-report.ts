import type { ApplyEditsReport } from "../native";

/** The host's report of a write: nothing written, the clipboard back, unless `fields` say otherwise. */
export const editsReport = (fields: Partial<ApplyEditsReport> = {}): ApplyEditsReport => ({
  applied: 0,
  total: 1,
  mode: "m",
  target: "",
  skipped: [],
  error: null,
  uncertain: null,
  delivery: "pasted",
  clipboardRestored: true,
  ...fields,
});
