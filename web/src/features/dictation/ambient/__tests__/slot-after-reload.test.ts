// A consultation whose page reloads while it runs: the new page finds it
// again through the recovery record, and the consultation slot its earlier
// page's session holds on the backend is given back once the consultation
// ends here, never while it still runs and never one a newer session holds.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Occupant } from "@/shared/model";
import { memoryDocuments } from "../../__tests__/session-fixture";
import { LocalOccupancyStore } from "../../occupancy/local-occupancy-store";
import { createRecordingOrchestrator, withActivityEvents } from "../../session/orchestrator";
import { ambientRecoveryKey, ambientStore, readAmbientRecovery } from "../../stores/ambient-store";
import { deferred, setUp } from "./controller-fixture";

const state = () => ambientStore.getState();

/** One page's orchestrator over the account's backend slots; each page names its sessions apart. */
function pageOrchestrator(page: string, backend: LocalOccupancyStore) {
  let serial = 0;
  const core = createRecordingOrchestrator({
    occupancy: backend,
    documents: memoryDocuments({ "doc-y": {} }),
    workstation: () => ({ id: "ws-desktop", kind: "desktop" }),
    newId: () => `${page}-session-${++serial}`,
  });
  return withActivityEvents(core, { publish: () => undefined, requestAutoTitle: async () => null });
}

/**
 * Document Y's consultation listens, with its in-app session holding the
 * slot; then the page reloads. Answers the new page's owner, which has found
 * the consultation again, over the same backend.
 */
async function reloadedWhileListening() {
  const backend = new LocalOccupancyStore();
  const before = pageOrchestrator("before", backend);
  const { activityId } = await before.startInApp("consultation", { documentId: "doc-y" });
  await setUp().controller.start({ documentId: "doc-y", activityId: activityId! });
  // The new page: its own store and orchestrator, the window's session storage kept.
  ambientStore.setState(ambientStore.getInitialState(), true);
  const after = pageOrchestrator("after", backend);
  const owner = setUp();
  owner.env.releaseLeftSession.mockImplementation((id) => after.releaseLeftBehind("ambient", id));
  owner.deps.voiceRecognition.getRecordingSessionId.mockReturnValue(null as never);
  owner.controller.recover();
  const holder = () => backend.get("ambient");
  return { ...owner, backend, after, left: activityId!, holder };
}

beforeEach(() => {
  ambientStore.setState(ambientStore.getInitialState(), true);
  sessionStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe("the slot a reloaded page's consultation left", () => {
  it("is still held while the recovery is offered", async () => {
    const { holder, left } = await reloadedWhileListening();
    expect(state()).toMatchObject({ status: "error", leftSessionId: left });
    expect(await holder()).toMatchObject({ workstationId: "ws-desktop", activityId: left });
  });

  it.each([
    {
      end: "« Abandonner »",
      run: async ({ controller }: Awaited<ReturnType<typeof reloadedWhileListening>>) => controller.cancel(),
      status: "idle",
    },
    {
      end: "« Relancer la transcription », delivered",
      run: async ({ controller }: Awaited<ReturnType<typeof reloadedWhileListening>>) => controller.retry(),
      status: "success",
    },
  ])("is given back after $end", async ({ run, status }) => {
    const reloaded = await reloadedWhileListening();
    await run(reloaded);
    expect(state().status).toBe(status);
    expect(await reloaded.holder()).toBeNull();
    expect(sessionStorage.getItem(ambientRecoveryKey())).toBeNull();
  });

  it("stays held through a failed retry, and the recovery record still names it for the next page", async () => {
    const reloaded = await reloadedWhileListening();
    reloaded.deps.voiceRecognition.retryTranscription.mockRejectedValue(new Error("Serveur indisponible"));
    await reloaded.controller.retry();
    expect(state().status).toBe("error");
    expect(await reloaded.holder()).toMatchObject({ activityId: reloaded.left });
    expect(readAmbientRecovery()).toMatchObject({ activityId: reloaded.left });
    await reloaded.controller.cancel();
    expect(await reloaded.holder()).toBeNull();
  });

  it("is given back when a consultation without a session (the widget's) starts in its place", async () => {
    const reloaded = await reloadedWhileListening();
    expect(await reloaded.controller.start()).toBe(true);
    await vi.waitFor(async () => expect(await reloaded.holder()).toBeNull());
  });

  it("« Abandonner », then a new start from the rail while the release is on its way: the new session keeps the slot", async () => {
    const reloaded = await reloadedWhileListening();
    const { backend, after, controller } = reloaded;
    // The backend has read the holder, the left session, and its answer is held.
    const answer = deferred<void>();
    const read = backend.get.bind(backend);
    vi.spyOn(backend, "get").mockImplementationOnce(async (slot) => {
      const holder = await read(slot);
      await answer.promise;
      return holder;
    });
    const abandoning = controller.cancel();
    await vi.waitFor(() => expect(backend.get).toHaveBeenCalled());
    const starting = after.startInApp("consultation", { documentId: "doc-y" });
    answer.resolve();
    await abandoning;
    const started = await starting;
    expect(started.status).toBe("started");
    expect(await controller.start({ documentId: "doc-y", activityId: started.activityId! })).toBe(true);
    expect(await backend.get("ambient")).toMatchObject<Partial<Occupant>>({ activityId: started.activityId });
  });
});
