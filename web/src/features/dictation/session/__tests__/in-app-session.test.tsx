import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Activity, Occupant } from "@/shared/model";
import { toastStore } from "@/shared/ui";
import { memoryDocuments, testOrchestrator } from "../../__tests__/session-fixture";
import { LocalOccupancyStore } from "../../occupancy/local-occupancy-store";
import { occupancyStealStore } from "../../stores/occupancy-steal-store";
import { registerDocumentErrorMessage } from "../document-access";
import { useActivitySubscription, useInAppControlsDisabled, useStartInAppSession } from "../in-app-hooks";
import { splitActivityText } from "../in-app-session";
import type { ObservableOrchestrator } from "../orchestrator";

describe("splitActivityText", () => {
  it.each([
    ["no seed", { seedText: "", committedText: "Toux.", liveText: "Toux. Fièvre" }, { committed: "Toux.", live: "Toux. Fièvre" }],
    [
      "seed joined by a space",
      { seedText: "Motif :", committedText: "toux", liveText: "toux sèche" },
      { committed: "Motif : toux", live: "Motif : toux sèche" },
    ],
    [
      "seed ending in a line break",
      { seedText: "Motif\n", committedText: "", liveText: "toux" },
      { committed: "Motif\n", live: "Motif\ntoux" },
    ],
    ["nothing dictated yet", { seedText: "Bilan", committedText: "", liveText: "" }, { committed: "Bilan", live: "Bilan" }],
  ])("%s", (_name, activity, expected) => {
    expect(splitActivityText(activity)).toEqual(expected);
  });
});

const phone: Occupant = {
  workstationId: "ws-phone",
  workstationKind: "web-mobile",
  mode: "dictation",
  surface: "out-of-app",
  activityId: "act-phone",
};

function mountStart(orchestrator: ObservableOrchestrator) {
  const location: { current: ReturnType<typeof useLocation> | null } = { current: null };
  const wrapper = ({ children }: { children: ReactNode }) => <MemoryRouter initialEntries={["/"]}>{children}</MemoryRouter>;
  const { result } = renderHook(
    () => {
      location.current = useLocation();
      return useStartInAppSession(orchestrator);
    },
    { wrapper },
  );
  return { start: (...args: Parameters<typeof result.current.start>) => act(() => result.current.start(...args)), location, result };
}

const lastToast = () => toastStore.getState().toasts.at(-1);

beforeEach(() => {
  toastStore.setState({ toasts: [] });
  occupancyStealStore.getState().cancel();
});

afterEach(() => registerDocumentErrorMessage(null));

describe("useStartInAppSession", () => {
  it("opens the new document of a started session with the route state that starts it there", async () => {
    const { start, location } = mountStart(testOrchestrator());
    expect(await start("assistant")).toMatchObject({ status: "started", documentId: "doc-1", activityId: "act-1" });
    expect(location.current).toMatchObject({
      pathname: "/documents/doc-1",
      state: { activityId: "act-1", railTab: "dictation", autoStart: "dictation" },
    });

    expect(await start("consultation")).toMatchObject({ status: "started", documentId: "doc-2" });
    expect(location.current).toMatchObject({ pathname: "/documents/doc-2", state: { railTab: "consultation", autoStart: "consultation" } });
  });

  it("stays on the page of the document it was asked for", async () => {
    const { start, location } = mountStart(testOrchestrator({ documents: memoryDocuments({ d: { textContent: "Bilan" } }) }));
    expect(await start("dictation", { documentId: "d" })).toMatchObject({ status: "started", documentId: "d" });
    expect(location.current!.pathname).toBe("/");
  });

  it("goes to the running session's document when one already records, and only says so without one", async () => {
    const orchestrator = testOrchestrator({ documents: memoryDocuments({ d: {} }) });
    const running = await orchestrator.startInApp("dictation", { documentId: "d" });
    const { start, location } = mountStart(orchestrator);
    expect(await start("assistant")).toEqual({ status: "already-recording", activityId: running.activityId });
    expect(location.current).toMatchObject({ pathname: "/documents/d", state: { activityId: running.activityId, railTab: "dictation" } });
    expect(lastToast()).toBeUndefined();

    await orchestrator.stop(running.activityId!);
    await orchestrator.startOutOfApp("dictation");
    expect(await start("dictation")).toEqual({ status: "in-app-controls-disabled" });
    expect(lastToast()).toMatchObject({
      variant: "destructive",
      title: "Dictée indisponible",
      description: "Les commandes in-app sont indisponibles pendant une dictée hors application.",
    });
  });

  it("asks to take the slot over on a conflict, and opens the document once the takeover starts", async () => {
    const occupancy = new LocalOccupancyStore();
    await occupancy.claim("classic", phone);
    const { start, location } = mountStart(testOrchestrator({ occupancy }));
    expect(await start("dictation")).toEqual({ status: "occupancy-conflict", occupant: phone });
    expect(occupancyStealStore.getState().occupant).toEqual(phone);
    expect(location.current!.pathname).toBe("/");

    await act(async () => occupancyStealStore.getState().confirm());
    await vi.waitFor(() => expect(location.current!.pathname).toBe("/documents/doc-1"));
    expect(location.current!.state).toMatchObject({ railTab: "dictation", autoStart: "dictation" });
    expect((await occupancy.get("classic"))?.workstationId).toBe("ws-desktop");
  });

  it("opens the creation page with the documents' wording of a failure, ready to retry the same mode", async () => {
    const documents = memoryDocuments();
    vi.mocked(documents.create).mockRejectedValueOnce(new TypeError("Failed to fetch"));
    registerDocumentErrorMessage((error) => `Réseau : ${(error as Error).message}`);
    const { start, location } = mountStart(testOrchestrator({ documents }));
    expect(await start("consultation")).toEqual({ status: "failed" });
    expect(location.current).toMatchObject({
      pathname: "/documents/new",
      state: { createError: "Réseau : Failed to fetch", retryMode: "consultation", railTab: "consultation" },
    });
  });

  it("runs one start at a time", async () => {
    const documents = memoryDocuments();
    let release!: () => void;
    vi.mocked(documents.create).mockImplementationOnce(
      (input) => new Promise((resolve) => (release = () => resolve({ id: "doc-slow", ...input }))),
    );
    const { result } = mountStart(testOrchestrator({ documents }));
    let first!: Promise<unknown>;
    await act(async () => {
      first = result.current.start("dictation");
      expect(await result.current.start("dictation")).toEqual({ status: "failed" });
    });
    await vi.waitFor(() => expect(release).toBeTypeOf("function"));
    await act(async () => release());
    expect(await first).toMatchObject({ status: "started", documentId: "doc-slow" });
  });
});

describe("following a session", () => {
  it("reads the activity now, then each update of that id only, until the id changes", async () => {
    const orchestrator = testOrchestrator({ documents: memoryDocuments({ d: {}, e: {} }) });
    const dictation = await orchestrator.startInApp("dictation", { documentId: "d" });
    const consultation = await orchestrator.startInApp("consultation", { documentId: "e" });
    const seen: string[] = [];
    const { rerender, unmount } = renderHook(
      ({ id }) => useActivitySubscription(id, (activity: Activity) => seen.push(`${activity.id}:${activity.liveText}`), orchestrator),
      {
        initialProps: { id: dictation.activityId as string | null },
      },
    );
    expect(seen).toEqual(["act-1:"]);
    await act(() => orchestrator.applyLiveText(dictation.activityId!, "Toux", "partial"));
    await act(() => orchestrator.applyLiveText(consultation.activityId!, "Bonjour", "partial"));
    expect(seen).toEqual(["act-1:", "act-1:Toux"]);

    rerender({ id: null });
    await act(() => orchestrator.applyLiveText(dictation.activityId!, "Toux sèche", "partial"));
    expect(seen).toHaveLength(2);
    unmount();
  });

  it("says whether the in-app controls are disabled, as the out-of-app dictation starts and stops", async () => {
    const orchestrator = testOrchestrator();
    const { result } = renderHook(() => useInAppControlsDisabled(orchestrator));
    expect(result.current).toBe(false);
    const outside = await act(() => orchestrator.startOutOfApp("dictation"));
    expect(result.current).toBe(true);
    await act(() => orchestrator.stop(outside.activityId!));
    expect(result.current).toBe(false);
  });
});
