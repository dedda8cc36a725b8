import { getApiBaseUrl } from "../config/app-config";

export async function createAnonymousSession(): Promise<string> {
  const response = await fetch(`${getApiBaseUrl()}/auth/sessions/anonymous`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    credentials: "include",
    body: "{}",
  });
  if (!response.ok) throw new Error(`Création de session anonyme échouée (${response.status})`);
  const answer = (await response.json().catch(() => null)) as { anon_id?: unknown } | null;
  const anonId = answer?.anon_id;
  if (typeof anonId !== "string" || anonId === "") {
    throw new Error("Réponse de session anonyme invalide (anon_id manquant)");
  }
  return anonId;
}
