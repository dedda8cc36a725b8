/** A short preview of a text: white space runs made one space, trimmed, cut at `max` characters with "…". */
export function truncatePreview(text: string, max = 90): string {
  const collapsed = text.replace(/\s+/g, " ").trim();
  return collapsed.length > max ? `${collapsed.slice(0, max)}…` : collapsed;
}
