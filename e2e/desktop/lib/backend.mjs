// The local backend the session runs (e2e/run starts it): accounts, tokens
// and what it recorded, through its test-control API.
export const BACKEND = process.env.TOLVEK_E2E_BACKEND ?? "http://localhost:8787";

export async function devCall(method, path, body) {
  const response = await fetch(`${BACKEND}${path}`, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

export async function backendAnswers() {
  try {
    await devCall("GET", "/__dev/users");
    return true;
  } catch {
    return false;
  }
}

// A fresh account (a unique address per call, so tests never share one) and its first token pair.
export async function signedUpUser(firstName = "Camille", lastName = "Martin") {
  const email = `medecin-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}@exemple.fr`;
  const user = await devCall("POST", "/__dev/users", { email, firstName, lastName });
  const tokens = await devCall("POST", "/__dev/tokens", { userId: user.id });
  return { user, tokens };
}

export const recordingOf = (sessionId) => devCall("GET", `/__dev/recordings/${encodeURIComponent(sessionId)}`);
