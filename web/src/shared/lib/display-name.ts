export interface NamedPerson {
  firstName?: string | null;
  lastName?: string | null;
  email?: string | null;
}

/** First and last name, or the e-mail when the account has no name. */
export function displayNameOf(person: NamedPerson | null | undefined): string {
  if (!person) return "";
  const name = [person.firstName ?? "", person.lastName ?? ""].join(" ").trim();
  return name || (person.email ?? "");
}
