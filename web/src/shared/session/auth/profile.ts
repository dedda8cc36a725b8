import { apiFetch } from "../http/api-fetch";

export interface Profile {
  /** The account the answer is about, when it says. */
  id?: string;
  email: string;
  firstName?: string;
  lastName?: string;
  avatar?: string;
}

interface MeAnswer {
  user?: { id?: unknown; email?: unknown } | null;
  professional?: { first_name?: unknown; last_name?: unknown; profile_picture_url?: unknown } | null;
}

const nonEmpty = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);

export async function fetchProfile(): Promise<Profile> {
  const me = (await apiFetch<MeAnswer | null>("/auth/me")) ?? {};
  const profile: Profile = { email: nonEmpty(me.user?.email) ?? "" };
  const id = nonEmpty(me.user?.id);
  if (id) profile.id = id;
  const firstName = nonEmpty(me.professional?.first_name);
  const lastName = nonEmpty(me.professional?.last_name);
  const avatar = nonEmpty(me.professional?.profile_picture_url);
  if (firstName) profile.firstName = firstName;
  if (lastName) profile.lastName = lastName;
  if (avatar) profile.avatar = avatar;
  return profile;
}
