// @vitest-environment node
// Occupancy, the AI services and the automatic title through the real HTTP
// client against the real local backend, started for this file.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startBackend, type RunningBackend } from "@/features/recognition/__tests__/dev-backend";
import { loadSession } from "@/shared/session/__tests__/load-session";

let backend: RunningBackend;

beforeAll(async () => {
  backend = await startBackend();
  vi.stubEnv("VITE_API_BASE_URL", backend.url);
}, 30_000);

afterAll(async () => {
  vi.unstubAllEnvs();
  await backend?.stop();
});

beforeEach(async () => {
  await backend.control("POST", "/__dev/reset");
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

/** A page signed in as a new account, with the dictation layer over its session. */
async function signedInPage() {
  const session = await loadSession();
  const dictation = await import("../testing");
  const user = await backend.control<{ id: string }>("POST", "/__dev/users", { email: `medecin-${Date.now()}@exemple.fr` });
  const tokens = await backend.control<{ access_token: string; refresh_token: string }>("POST", "/__dev/tokens", { userId: user.id });
  session.authStore.getState().initializeFromTokens(tokens.access_token, tokens.refresh_token);
  return { session, dictation };
}

const occupant = (workstationId: string) => ({
  workstationId,
  workstationKind: workstationId.replace("ws-", ""),
  mode: "dictation" as const,
  surface: "in-app" as const,
  activityId: `act-${workstationId}`,
});

const requestsSince = async () => {
  const list = await backend.control<Array<{ method: string; path: string; status: number }>>("GET", "/__dev/requests");
  await backend.control("DELETE", "/__dev/requests");
  return list.map(({ method, path, status }) => `${method} ${path} ${status}`);
};

describe("occupancy against the local backend", { timeout: 20_000 }, () => {
  it("claims, conflicts with the holder, takes over and releases on the backend", async () => {
    const { dictation } = await signedInPage();
    const client = new dictation.OccupancyClient();
    expect(await client.claim("classic", occupant("ws-desktop"))).toBe("acquired");
    expect(await client.claim("classic", occupant("ws-web-mobile"))).toEqual(occupant("ws-desktop"));
    expect(await client.claim("classic", occupant("ws-web-mobile"), { steal: true })).toBe("acquired");
    expect(await client.get("classic")).toEqual(occupant("ws-web-mobile"));
    await client.release("classic", "ws-web-mobile");
    expect(await client.get("classic")).toBeNull();
  });

  it("decides one call locally while the backend fails, asks it again after, and never asks it for an anonymous page", async () => {
    const { dictation } = await signedInPage();
    const client = new dictation.OccupancyClient();
    await backend.control("POST", "/__dev/faults", { path: "/api/v1/voice-recognition/occupancy/classic", status: 503 });
    await backend.control("DELETE", "/__dev/requests");
    expect(await client.claim("classic", occupant("ws-desktop"))).toBe("acquired");
    expect(await client.claim("classic", occupant("ws-desktop"))).toBe("acquired");
    await client.release("classic", "ws-desktop");
    expect(await requestsSince()).toEqual([
      "PUT /api/v1/voice-recognition/occupancy/classic 503",
      "PUT /api/v1/voice-recognition/occupancy/classic 200",
      "DELETE /api/v1/voice-recognition/occupancy/classic 204",
    ]);
    expect(await new dictation.OccupancyClient().get("classic")).toBeNull();

    const anonymous = await loadSession();
    const anonymousDictation = await import("../testing");
    await anonymous.authStore.getState().ensureAnonymousSession();
    await backend.control("DELETE", "/__dev/requests");
    expect(await new anonymousDictation.OccupancyClient().claim("ambient", occupant("ws-web-desktop"))).toBe("acquired");
    expect(await requestsSince()).toEqual([]);
  });

  it("holds the slot on the backend for the life of an orchestrated session", async () => {
    const { dictation } = await signedInPage();
    dictation.registerSessionDocuments({
      get: async (id) => ({ id, title: "Sans titre", textContent: "" }),
      create: async () => ({ id: "doc-1", title: "Sans titre", textContent: "" }),
      update: async (id) => ({ id, title: "Sans titre", textContent: "" }),
    });
    const orchestrator = dictation.getRecordingOrchestrator();
    const started = await orchestrator.startOutOfApp("assistant");
    const probe = new dictation.OccupancyClient();
    expect(await probe.get("classic")).toMatchObject({ activityId: started.activityId, surface: "out-of-app", mode: "assistant" });
    await orchestrator.stop(started.activityId!);
    expect(await probe.get("classic")).toBeNull();
  });
});

describe("AI services against the local backend", { timeout: 20_000 }, () => {
  it("restructures, proposes edits that locate in the text, and refines an observation", async () => {
    const { dictation } = await signedInPage();
    const assistant = new dictation.AssistantService();
    const restructured = await assistant.restructure("douleur thoracique depuis hier. pas de fièvre");
    expect(restructured).toBe("Compte rendu — serveur local\nMotif : Douleur thoracique depuis hier.\nDétails : Pas de fièvre.");

    const window = "Examen : abdomen souple, pas de défense.";
    const { edits, origin } = await assistant.proposeEdits({ window }, "remplace « abdomen souple » par abdomen souple et dépressible");
    expect(origin).toBe("edits");
    const range = dictation.locateEdit(window, edits[0]!);
    expect(window.slice(range!.start, range!.end)).toBe("abdomen souple");

    const ambient = new dictation.AmbientObservationService();
    const { observationText } = await ambient.generateObservation({
      transcript: "le patient tousse depuis trois jours.",
      model: { name: "Sélection auto", content: "", aiInstructions: "" },
      textShortcuts: [],
      durationSec: 60,
    });
    // An observation is the local server's own: its heading, no template line for "Sélection auto".
    expect(observationText).toBe("Observation — serveur local\nMotif : Le patient tousse depuis trois jours.");
    const refined = await ambient.refineObservation(observationText, "remplace trois par quatre");
    expect(refined.observationText).toContain("depuis quatre jours");
  });

  it("reports the guard's refusal, a missing endpoint and an unavailable AI as failures", async () => {
    const { dictation } = await signedInPage();
    const assistant = new dictation.AssistantService();
    await backend.control("POST", "/__dev/ai/guard", { text: "dose létale", reason: "unsafe_dose", reference: "g-7" });
    await expect(assistant.restructure("prescrire une dose létale")).rejects.toMatchObject({
      name: "AssistantOutputRejectedError",
      message: "Sortie du modèle refusée par le garde-fou (unsafe_dose, réf. g-7)",
    });
    expect(await assistant.proposeEdits({ window: "Texte" }, "remplace Texte par dose létale")).toEqual({
      edits: [],
      origin: "guard-rejected",
    });

    const restructurePath = "/api/v1/ai-assistant/tolvek/restructure";
    await backend.control("POST", "/__dev/faults", { path: restructurePath, status: 404 });
    await expect(assistant.restructure("douleur thoracique")).rejects.toMatchObject({ name: "ApiError", status: 404 });
    await backend.control("POST", "/__dev/faults", { path: restructurePath, status: 503, body: { code: "LLM_UNAVAILABLE" } });
    const unavailable = await assistant.restructure("douleur thoracique").catch((error: unknown) => error);
    expect(dictation.classifyAiFailure(unavailable)).toBe("llm-unavailable");
    await backend.control("POST", "/__dev/faults", { path: restructurePath, action: "drop" });
    const dropped = await new dictation.AmbientObservationService().refineObservation("Obs.", "ajoute").catch((error: unknown) => error);
    expect(dictation.classifyAiFailure(dropped)).toBe("network");
  });

  it("titles an untitled document from its first text through the chat endpoints", async () => {
    const { dictation } = await signedInPage();
    const generator = new dictation.ChatTitleGenerator();
    expect(await generator.generateTitleFromBody("bilan\u00a0de suivi du diabète de type deux. Glycémie stable.")).toBe(
      "Bilan de suivi du diabète de",
    );
    await backend.control("POST", "/__dev/faults", { path: "/api/v1/chat", status: 200, body: { data: {} } });
    await expect(generator.generateTitleFromBody("texte")).rejects.toThrow("Réponse chat : identifiant manquant");
  });
});
