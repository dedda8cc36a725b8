import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AmbientStatus } from "@/features/dictation";
import { authStore } from "@/shared/session";
import { useFollowMainWindowAccount } from "../follow-account";

const record = (id: string | null) => JSON.stringify({ state: { isAuthenticated: id !== null, user: id ? { id } : null }, version: 0 });
const storageChange = (newValue: string | null, key = "tolvek-auth") =>
  act(() => void dispatchEvent(new StorageEvent("storage", { key, newValue })));

beforeEach(() => {
  authStore.setState({ isAuthenticated: false, user: null });
});

describe("the widget follows the main window's account", () => {
  it("starts again when the main window signs in, not for its own account or other keys", () => {
    const reload = vi.fn();
    renderHook(() => useFollowMainWindowAccount("idle", reload));
    storageChange(record(null));
    storageChange(record("u1"), "autre");
    expect(reload).not.toHaveBeenCalled();
    storageChange(record("u1"));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("waits for its own consultation to end", () => {
    authStore.setState({ isAuthenticated: true, user: { id: "u1" } as never });
    const reload = vi.fn();
    const { rerender } = renderHook(({ status }: { status: AmbientStatus }) => useFollowMainWindowAccount(status, reload), {
      initialProps: { status: "listening" },
    });
    storageChange(record("u2"));
    rerender({ status: "generating" });
    expect(reload).not.toHaveBeenCalled();
    rerender({ status: "success" });
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
