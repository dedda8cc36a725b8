import { describe, expect, it, vi } from "vitest";
import { ApiError } from "@/shared/session";
import { LocalOccupancyStore } from "../occupancy/local-occupancy-store";
import { OCCUPANCY_REQUEST_TIMEOUT_MS, OccupancyClient } from "../occupancy/occupancy-client";
import type { Occupant } from "@/shared/model";

const occupant = (workstationId: string, activityId = `act-${workstationId}`): Occupant => ({
  workstationId,
  workstationKind: workstationId.replace("ws-", ""),
  mode: "dictation",
  surface: "in-app",
  activityId,
});

describe("slot decisions", () => {
  it.each([
    ["a free slot", null, occupant("ws-desktop"), false, "acquired"],
    ["the same workstation again", occupant("ws-desktop", "old"), occupant("ws-desktop", "new"), false, "acquired"],
    ["another workstation", occupant("ws-desktop"), occupant("ws-web-mobile"), false, "ws-desktop"],
    ["a take-over", occupant("ws-desktop"), occupant("ws-web-mobile"), true, "acquired"],
  ])("%s", async (_label, holder, claimant, steal, expected) => {
    const store = new LocalOccupancyStore();
    if (holder) await store.claim("classic", holder);
    const result = await store.claim("classic", claimant, { steal });
    if (expected === "acquired") {
      expect(result).toBe("acquired");
      expect(await store.get("classic")).toEqual(claimant);
    } else {
      expect(result).toMatchObject({ workstationId: expected });
      expect(await store.get("classic")).toEqual(holder);
    }
  });

  it("releases only for the holder's workstation, and slots are independent", async () => {
    const store = new LocalOccupancyStore();
    await store.claim("classic", occupant("ws-desktop"));
    await store.claim("ambient", occupant("ws-web-mobile"));
    await store.release("classic", "ws-web-mobile");
    expect(await store.get("classic")).toMatchObject({ workstationId: "ws-desktop" });
    await store.release("classic", "ws-desktop");
    expect(await store.get("classic")).toBeNull();
    expect(await store.get("ambient")).toMatchObject({ workstationId: "ws-web-mobile" });
  });
});

const wireHolder = {
  workstation_id: "ws-web-mobile",
  workstation_kind: "web-mobile",
  mode: "assistant",
  surface: "out-of-app",
  activity_id: "act-phone",
};

describe("OccupancyClient", () => {
  const fails = (error: unknown) => vi.fn(async () => Promise.reject(error));

  it.each([
    ["404", new ApiError(404, "Not Found")],
    ["405", new ApiError(405, "")],
    ["501", new ApiError(501, "")],
  ])("switches to local occupancy for good when the endpoint is missing (%s)", async (_label, error) => {
    const api = fails(error);
    const client = new OccupancyClient({ api, hasAccessToken: () => true });
    expect(await client.claim("classic", occupant("ws-desktop"))).toBe("acquired");
    expect(await client.claim("classic", occupant("ws-web-desktop"))).toMatchObject({ workstationId: "ws-desktop" });
    expect(await client.get("classic")).toMatchObject({ workstationId: "ws-desktop" });
    await client.release("classic", "ws-desktop");
    expect(await client.get("classic")).toBeNull();
    expect(api).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a 503", () => Promise.reject(new ApiError(503, "indisponible"))],
    ["a network failure", () => Promise.reject(new TypeError("Failed to fetch"))],
    ["no answer within the bound", () => new Promise<never>(() => undefined)],
  ])("decides one call locally after %s, and the release still reaches the backend", async (_label, failure) => {
    vi.useFakeTimers();
    try {
      let failing = true;
      const api = vi.fn(async (_path: string, _options?: { method?: string; signal?: AbortSignal }) =>
        failing ? failure() : (undefined as never),
      );
      const client = new OccupancyClient({ api, hasAccessToken: () => true });
      const claimed = client.claim("classic", occupant("ws-desktop"));
      await vi.advanceTimersByTimeAsync(OCCUPANCY_REQUEST_TIMEOUT_MS);
      expect(await claimed).toBe("acquired");
      failing = false;
      await client.release("classic", "ws-desktop");
      expect(api.mock.calls.map(([path, options]) => `${options?.method ?? "GET"} ${path}`)).toEqual([
        "PUT /api/v1/voice-recognition/occupancy/classic",
        "DELETE /api/v1/voice-recognition/occupancy/classic?workstation_id=ws-desktop",
      ]);
      // Nothing of the local decision is left behind.
      failing = true;
      const read = client.get("classic");
      await vi.advanceTimersByTimeAsync(OCCUPANCY_REQUEST_TIMEOUT_MS);
      expect(await read).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("answers the holder named in a 409, or the claimed occupant when the body names none", async () => {
    const cases: Array<[string, string]> = [
      [JSON.stringify({ occupant: wireHolder }), "ws-web-mobile"],
      [JSON.stringify({ detail: "occupé" }), "ws-desktop"],
      [JSON.stringify({ occupant: { workstation_kind: "x" } }), "ws-desktop"],
      ["pas du JSON", "ws-desktop"],
    ];
    for (const [body, holder] of cases) {
      const client = new OccupancyClient({ api: fails(new ApiError(409, body)), hasAccessToken: () => true });
      expect(await client.claim("classic", occupant("ws-desktop")), body).toMatchObject({ workstationId: holder });
    }
    const named = new OccupancyClient({
      api: fails(new ApiError(409, JSON.stringify({ occupant: wireHolder }))),
      hasAccessToken: () => true,
    });
    expect(await named.claim("classic", occupant("ws-desktop"))).toEqual({
      workstationId: "ws-web-mobile",
      workstationKind: "web-mobile",
      mode: "assistant",
      surface: "out-of-app",
      activityId: "act-phone",
    });
  });

  it("speaks the wire form: PUT with steal, DELETE with the workstation, GET of a free slot", async () => {
    const api = vi.fn(async (_path: string, _options?: unknown) => undefined as never);
    const client = new OccupancyClient({ api, hasAccessToken: () => true });
    expect(await client.claim("ambient", occupant("ws-desktop"), { steal: true })).toBe("acquired");
    await client.release("ambient", "ws-desktop");
    expect(await client.get("classic")).toBeNull();
    expect(api.mock.calls).toEqual([
      [
        "/api/v1/voice-recognition/occupancy/ambient",
        {
          method: "PUT",
          signal: expect.any(AbortSignal),
          body: {
            workstation_id: "ws-desktop",
            workstation_kind: "desktop",
            mode: "dictation",
            surface: "in-app",
            activity_id: "act-ws-desktop",
            steal: true,
          },
        },
      ],
      ["/api/v1/voice-recognition/occupancy/ambient?workstation_id=ws-desktop", { method: "DELETE", signal: expect.any(AbortSignal) }],
      ["/api/v1/voice-recognition/occupancy/classic", { signal: expect.any(AbortSignal) }],
    ]);
  });

  it("never calls the backend for an anonymous session", async () => {
    const api = vi.fn();
    const client = new OccupancyClient({ api, hasAccessToken: () => false });
    expect(await client.claim("classic", occupant("ws-desktop"))).toBe("acquired");
    await client.release("classic", "ws-desktop");
    expect(api).not.toHaveBeenCalled();
  });

  it("passes other failures to the caller and keeps asking the backend", async () => {
    const api = vi.fn(async () => Promise.reject(new ApiError(401, "Session expirée")));
    const client = new OccupancyClient({ api, hasAccessToken: () => true });
    await expect(client.claim("classic", occupant("ws-desktop"))).rejects.toMatchObject({ status: 401 });
    await expect(client.get("classic")).rejects.toMatchObject({ status: 401 });
    expect(api).toHaveBeenCalledTimes(2);
  });
});
