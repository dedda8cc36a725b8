import { render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, type FakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { deleteAllDatabases } from "@/shared/session/__tests__/indexeddb-documents";
import { loadSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";

let fake: FakeFetch;

beforeEach(async () => {
  localStorage.clear();
  await deleteAllDatabases();
  fake = installFakeFetch();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the history's « Documents » tab", () => {
  it("a refused list says the backend's French message, never its body", async () => {
    const session = await loadSession();
    session.authStore.getState().setTokens(userToken("u1"), "r-u1");
    const refusal = { detail: "Ce document est verrouillé par un autre poste.", code: "DOCUMENT_LOCKED" };
    fake.on("GET", "/api/v1/documents", { status: 400, body: refusal });
    const { HistoryRoutePage } = await import("../history-pages");
    render(
      <MemoryRouter initialEntries={["/history"]}>
        <HistoryRoutePage />
      </MemoryRouter>,
    );
    const error = await screen.findByTestId("documents-error");
    expect(error).toHaveTextContent(refusal.detail);
    expect(error).not.toHaveTextContent("DOCUMENT_LOCKED");
    expect(error.textContent).not.toContain("{");
  });
});
