function firstLetter(text: string | null | undefined): string {
  return (text ?? "").trim().charAt(0);
}

/** The letters of an avatar badge: both name initials when both names exist, else the first one available. */
export function initialsOf(first?: string | null, last?: string | null, email?: string | null): string {
  const a = firstLetter(first);
  const b = firstLetter(last);
  const letters = a && b ? a + b : a || b || firstLetter(email);
  return letters.toUpperCase() || "?";
}
