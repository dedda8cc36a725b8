import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, type FakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { deleteAllDatabases } from "@/shared/session/__tests__/indexeddb-documents";
import { loadSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";

type Documents = typeof import("../../testing");
type Page = typeof import("../documents-page");

let documents: Documents;
let page: Page;
let fake: FakeFetch;

/** An anonymous user whose documents live on this computer. */
async function load(records: Array<{ id: string; title: string; text: string; updatedAt: string }>) {
  await loadSession();
  documents = await import("../../testing");
  page = await import("../documents-page");
  for (const { id, title, text, updatedAt } of records) {
    await documents.localDocumentStore.put({
      id,
      documentType: "tolvek",
      title,
      textContent: text,
      htmlContent: text ? `<p>${text}</p>` : "<p></p>",
      createdAt: updatedAt,
      updatedAt,
      status: text ? "ready" : "draft",
    });
  }
}

function WhereAmI() {
  const location = useLocation();
  return <output data-testid="location">{`${location.pathname} ${JSON.stringify(location.state)}`}</output>;
}

function renderPage() {
  render(
    <MemoryRouter initialEntries={["/documents"]}>
      <Routes>
        <Route path="/documents" element={<page.DocumentsPage />} />
        <Route path="*" element={<WhereAmI />} />
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(async () => {
  localStorage.clear();
  await deleteAllDatabases();
  fake = installFakeFetch();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const titles = () => screen.getAllByTestId("document-item").map((item) => within(item).getByTestId("document-title").textContent);

describe("DocumentsPage", () => {
  it("lists newest first with the draft badge, the excerpt and the local count, after placeholder rows", async () => {
    await load([
      { id: "a", title: "Angine", text: "Angine érythémateuse", updatedAt: "2024-05-02T08:05:00.000Z" },
      { id: "b", title: "  ", text: "", updatedAt: "2024-05-03T08:05:00.000Z" },
    ]);
    renderPage();
    expect(screen.getAllByTestId("documents-placeholder-row")).toHaveLength(4);
    expect(await screen.findByTestId("documents-list")).toBeInTheDocument();
    expect(titles()).toEqual(["Sans titre", "Angine"]);
    expect(screen.getAllByTestId("document-draft-badge")).toHaveLength(1);
    expect(screen.getByText("Angine érythémateuse")).toBeInTheDocument();
    expect(screen.getByTestId("documents-local-count")).toHaveTextContent("2 documents sur cet appareil");
    expect(screen.getAllByTestId("document-copy")[0]).toBeDisabled();
    expect(screen.getByTestId("documents-new-document")).toBeInTheDocument();

    await userEvent.click(screen.getAllByTestId("document-open")[1]!);
    expect(screen.getByTestId("location")).toHaveTextContent('/documents/a {"from":"documents"}');
  });

  it("searches 300 ms after the last keystroke, and says when nothing matches", async () => {
    await load([
      { id: "a", title: "Angine", text: "gorge", updatedAt: "2024-05-02T08:00:00.000Z" },
      { id: "b", title: "Entorse", text: "cheville", updatedAt: "2024-05-01T08:00:00.000Z" },
    ]);
    const list = vi.spyOn(documents.documentRepository, "list");
    renderPage();
    await screen.findByTestId("documents-list");
    await userEvent.type(screen.getByTestId("documents-search"), "chev");
    await waitFor(() => expect(titles()).toEqual(["Entorse"]));
    // One listing on arrival, one for the whole word typed: none for each keystroke.
    expect(list.mock.calls.map(([filter]) => filter?.search)).toEqual(["", "chev"]);

    await userEvent.clear(screen.getByTestId("documents-search"));
    await userEvent.type(screen.getByTestId("documents-search"), "fracture");
    expect(await screen.findByText("Aucun document ne correspond à « fracture »")).toBeInTheDocument();
    expect(screen.getByText(page.DOCUMENTS_PAGE_TEXTS.noMatchText)).toBeInTheDocument();
  });

  it("says when there is no document at all", async () => {
    await load([]);
    renderPage();
    expect(await screen.findByTestId("documents-empty")).toHaveTextContent(page.DOCUMENTS_PAGE_TEXTS.emptyText);
    expect(screen.queryByTestId("documents-new-document")).toBeNull();
    expect(screen.getByTestId("documents-empty-new-document")).toHaveTextContent("Nouveau document");
  });

  it("deletes only after the confirmation, then lists again", async () => {
    await load([
      { id: "a", title: "Angine", text: "gorge", updatedAt: "2024-05-02T08:00:00.000Z" },
      { id: "b", title: "Entorse", text: "cheville", updatedAt: "2024-05-01T08:00:00.000Z" },
    ]);
    const { toastStore } = await import("@/shared/ui");
    renderPage();
    await screen.findByTestId("documents-list");
    await userEvent.click(screen.getAllByTestId("document-delete")[0]!);
    expect(screen.getByText(page.DOCUMENTS_PAGE_TEXTS.deleteText)).toBeInTheDocument();
    await userEvent.click(screen.getByTestId("confirm-dialog-cancel-button"));
    expect(await documents.localDocumentStore.get("a")).not.toBeNull();

    await userEvent.click(screen.getAllByTestId("document-delete")[0]!);
    await userEvent.click(screen.getByTestId("confirm-dialog-confirm-button"));
    await waitFor(() => expect(titles()).toEqual(["Entorse"]));
    expect(await documents.localDocumentStore.get("a")).toBeNull();
    expect(toastStore.getState().toasts.map(({ title, description }) => [title, description])).toContainEqual([
      "Supprimé",
      "Document supprimé",
    ]);
  });

  it("shows the load failure with a retry", async () => {
    await load([]);
    const list = vi.spyOn(documents.documentRepository, "list").mockRejectedValueOnce(new Error("hors ligne"));
    renderPage();
    expect(await screen.findByTestId("documents-error")).toHaveTextContent(page.DOCUMENTS_PAGE_TEXTS.listFailed);
    expect(screen.queryByTestId("documents-new-document")).toBeNull();
    await userEvent.click(screen.getByText("Réessayer"));
    expect(await screen.findByTestId("documents-empty")).toBeInTheDocument();
    expect(list).toHaveBeenCalledTimes(2);
  });

  it("offers an account to an anonymous user until dismissed", async () => {
    await load([]);
    const { documentActivityStore } = await import("@/features/dictation");
    documentActivityStore.getState().resetAnonymousAlert();
    renderPage();
    expect(screen.getByTestId("anonymous-documents-banner")).toHaveTextContent(page.DOCUMENTS_PAGE_TEXTS.bannerTitle);
    await userEvent.click(screen.getByTestId("anonymous-banner-dismiss"));
    expect(screen.queryByTestId("anonymous-documents-banner")).toBeNull();
    expect(documentActivityStore.getState().anonymousAlertDismissed).toBe(true);
    await act(async () => undefined);
  });
});

describe("a backend error on the documents' screens", () => {
  const REFUSAL = { detail: "Ce document est verrouillé par un autre poste.", code: "DOCUMENT_LOCKED" };
  const serverRecord = {
    id: "s1",
    document_type: "tolvek",
    title: "Angine",
    text_content: "gorge",
    html_content: "<p>gorge</p>",
    created_at: "2024-05-01T10:00:00.000Z",
    updated_at: "2024-05-01T10:00:00.000Z",
    status: "ready",
  };
  const signedIn = async () => {
    const session = await loadSession();
    session.authStore.getState().setTokens(userToken("u1"), "r-u1");
    documents = await import("../../testing");
    page = await import("../documents-page");
  };

  it("a refused deletion toasts the backend's French message, never its body", async () => {
    await signedIn();
    fake.on("GET", "/api/v1/documents", { status: 200, body: { documents: [serverRecord] } });
    fake.on("DELETE", "/api/v1/documents/s1", { status: 409, body: REFUSAL });
    const { toastStore } = await import("@/shared/ui");
    renderPage();
    await screen.findByTestId("documents-list");
    await userEvent.click(screen.getByTestId("document-delete"));
    await userEvent.click(screen.getByTestId("confirm-dialog-confirm-button"));
    await waitFor(() => expect(toastStore.getState().toasts).toHaveLength(1));
    const [shown] = toastStore.getState().toasts;
    expect([shown!.title, shown!.description]).toEqual(["Erreur", REFUSAL.detail]);
    expect(titles()).toEqual(["Angine"]);
  });
});

describe("the history's « Documents » tab", () => {
  const record = (fields: Partial<import("../../model").DocumentRecord>) => ({
    id: "d1",
    documentType: "tolvek",
    title: "Lettre au confrère",
    textContent: "",
    htmlContent: "<p></p>",
    createdAt: "2024-05-01T10:00:00.000Z",
    updatedAt: "2024-05-01T10:00:00.000Z",
    status: "draft" as const,
    ...fields,
  });
  const renderTab = (list: ReturnType<typeof record>[], search = "") =>
    render(
      <MemoryRouter initialEntries={["/history"]}>
        <Routes>
          <Route
            path="/history"
            element={
              <page.DocumentsLibrary
                place="history"
                documents={list}
                loading={false}
                error={null}
                search={search}
                anonymous
                onReload={() => undefined}
                onCreate={() => undefined}
              />
            }
          />
          <Route path="*" element={<WhereAmI />} />
        </Routes>
      </MemoryRouter>,
    );

  it.each([
    ["nothing at all", [], "", "documents-empty", "Les livrables créés depuis l’accueil apparaissent ici, séparés des dictées copiables."],
    ["nothing for a search", [], "angine", "documents-no-match", "Essayez un autre mot, ou ouvrez un document depuis l’accueil."],
  ])("says its own text for %s", async (_case, list, search, testId, text) => {
    await load([]);
    renderTab(list, search);
    expect(screen.getByTestId(testId)).toHaveTextContent(text);
  });

  it("marks drafts by the history's rule, shows no local count, and opens with the way back to the history", async () => {
    await load([]);
    renderTab([
      record({ status: "draft" }),
      record({ id: "d2", title: "Compte rendu", status: "ready", textContent: "x", htmlContent: "<p>x</p>" }),
    ]);
    const items = screen.getAllByTestId("document-item");
    expect(within(items[0]!).getByTestId("document-draft-badge")).toHaveTextContent("Brouillon");
    expect(within(items[1]!).queryByTestId("document-draft-badge")).toBeNull();
    expect(screen.queryByTestId("documents-local-count")).toBeNull();
    await userEvent.click(within(items[0]!).getByTestId("document-open"));
    expect(screen.getByTestId("location")).toHaveTextContent('/documents/d1 {"from":"history"}');
  });
});
