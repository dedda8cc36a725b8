export const DICTATION_LANGUAGES: ReadonlyArray<{ tag: string; label: string }> = [
  { tag: "fr-FR", label: "Français" },
  { tag: "en-US", label: "English" },
  { tag: "de-DE", label: "Deutsch" },
  { tag: "es-ES", label: "Español" },
];

export function languageLabel(tag: string): string {
  if (tag === "en-GB") return "English (UK)";
  return DICTATION_LANGUAGES.find((language) => language.tag === tag)?.label ?? tag;
}
