import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createTestDocumentsStorage, deleteAllDatabases, putDb, readDb } from "./indexeddb-documents";
import { loadSession } from "./load-session";
import { userToken } from "./tokens";

const draft = (id: string) => ({ id, updatedAt: "2025-01-01T10:00:00.000Z", title: id });

beforeEach(async () => {
  localStorage.clear();
  await deleteAllDatabases();
  localStorage.setItem("legacy:tolvek.documents.v1", JSON.stringify([draft("l1"), draft("l2")]));
  await putDb("legacy:velkaro-tolvek-docs", [draft("l3")]);
});

afterEach(() => vi.restoreAllMocks());

async function renderSignedIn(failPuts = false) {
  const session = await loadSession();
  const documents = createTestDocumentsStorage(session);
  if (failPuts) documents.local.put = async () => Promise.reject(new Error("disque plein"));
  session.registerDocumentsStorage(documents);
  session.authStore.getState().setTokens(userToken("a"), "r");
  render(<session.LegacyDraftsRecovery />);
  return { session, documents };
}

describe("LegacyDraftsRecovery", { timeout: 20_000 }, () => {
  it("adopts every draft only after the user confirms they are theirs", async () => {
    const { documents } = await renderSignedIn();
    expect(await screen.findByText(/^3 brouillon\(s\) enregistré\(s\) sur ce poste/, {}, { timeout: 5_000 })).toBeInTheDocument();
    expect(screen.queryByTestId("legacy-drafts-confirm")).toBeNull();

    await userEvent.click(screen.getByTestId("legacy-drafts-open"));
    await userEvent.click(screen.getByText("Annuler"));
    expect(screen.queryByTestId("legacy-drafts-confirm")).toBeNull();
    expect(await documents.local.list()).toEqual([]);

    await userEvent.click(screen.getByTestId("legacy-drafts-open"));
    await userEvent.click(screen.getByTestId("legacy-drafts-confirm"));
    expect(await screen.findByText("Brouillons récupérés", {}, { timeout: 5_000 })).toBeInTheDocument();
    expect(screen.getByText("3 brouillon(s) rattaché(s) à ce compte.")).toBeInTheDocument();
    expect((await documents.local.list()).map((record) => record.id).sort()).toEqual(["l1", "l2", "l3"]);
    expect(documents.events).toContain("push local documents");
    expect(localStorage.getItem("legacy:tolvek.documents.v1")).toBeNull();
  });

  it("a failed recovery says nothing was lost and keeps the drafts in quarantine", async () => {
    await renderSignedIn(true);
    await userEvent.click(await screen.findByTestId("legacy-drafts-open", {}, { timeout: 5_000 }));
    await userEvent.click(screen.getByTestId("legacy-drafts-confirm"));
    expect(await screen.findByText("Récupération impossible", {}, { timeout: 5_000 })).toBeInTheDocument();
    expect(screen.getByText("Rien n’a été perdu, les brouillons restent sur ce poste. Réessayez.")).toBeInTheDocument();
    expect(JSON.parse(localStorage.getItem("legacy:tolvek.documents.v1")!)).toHaveLength(2);
    expect(await readDb("legacy:velkaro-tolvek-docs")).toHaveLength(1);
  });

  it("shows nothing to an anonymous user", async () => {
    const session = await loadSession();
    session.registerDocumentsStorage(createTestDocumentsStorage(session));
    const { container } = render(<session.LegacyDraftsRecovery />);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(container).toBeEmptyDOMElement();
  });
});
