export type EntryView = "main" | "overlay" | "ambient-widget";

/** Which of the three windows this page is, from its `view` query parameter. */
export function selectView(search: string): EntryView {
  const view = new URLSearchParams(search).get("view");
  if (view === "overlay") return "overlay";
  if (view === "ambient-widget") return "ambient-widget";
  return "main";
}
