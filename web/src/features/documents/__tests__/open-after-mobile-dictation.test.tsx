import { act, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation, useNavigate, useNavigationType } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dictationSessionStore, dictationStatusStore, type DictationStatus } from "@/features/dictation";
import { deferred } from "@/shared/session/__tests__/fake-fetch";
import { documentRepository } from "../document-repository";
import type { DocumentRecord } from "../model";
import { useOpenDocumentAfterMobileDictation } from "../open-after-mobile-dictation";

const PHONE = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Mobile";
const DESKTOP = "Mozilla/5.0 (X11; Linux x86_64)";

const blank = (id: string): DocumentRecord => ({
  id,
  documentType: "tolvek",
  title: "Sans titre",
  textContent: "",
  htmlContent: "<p></p>",
  createdAt: "2024-05-01T10:00:00.000Z",
  updatedAt: "2024-05-01T10:00:00.000Z",
  status: "ready",
});

let goTo: (path: string) => void = () => undefined;

function Where() {
  const { pathname } = useLocation();
  const navigation = useNavigationType();
  goTo = useNavigate();
  return <p data-testid="where">{`${navigation} ${pathname}`}</p>;
}

function Home() {
  useOpenDocumentAfterMobileDictation();
  return <Where />;
}

function mount(path = "/") {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/" element={<Home />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

/** A dictation that went through `statuses` and ended as the last one. */
async function dictationEnds(
  statuses: DictationStatus[],
  { recordId = "rec-1", error = null }: { recordId?: string | null; error?: string | null } = {},
) {
  await act(async () => {
    dictationSessionStore.setState({ recordId });
    for (const status of statuses) dictationStatusStore.setState({ status, errorMessage: status === "idle" ? error : null });
    await Promise.resolve();
  });
}

beforeEach(() => {
  dictationStatusStore.getState().reset();
  dictationSessionStore.getState().endSession();
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("a document after a dictation on the phone's home page", () => {
  it("opens a blank document in place of the home page once the dictation ends with its record", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(PHONE);
    const create = vi.spyOn(documentRepository, "create").mockResolvedValue(blank("doc-1"));
    mount();
    await dictationEnds(["recording", "processing", "idle"]);
    expect(await screen.findByText("REPLACE /documents/doc-1")).toBeInTheDocument();
    expect(create).toHaveBeenCalledTimes(1);
    expect(create.mock.calls[0][0]).toMatchObject({ title: "Sans titre", textContent: "" });
  });

  it.each<[string, string, { statuses: DictationStatus[]; recordId?: string | null; error?: string | null }]>([
    ["on a computer's browser", DESKTOP, { statuses: ["recording", "idle"] }],
    ["without a record", PHONE, { statuses: ["recording", "idle"], recordId: null }],
    ["after a failure", PHONE, { statuses: ["recording", "idle"], error: "Micro indisponible" }],
    ["when nothing was recorded", PHONE, { statuses: ["error", "idle"] }],
  ])("creates nothing %s", async (_case, userAgent, { statuses, recordId = "rec-1", error = null }) => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(userAgent);
    const create = vi.spyOn(documentRepository, "create").mockResolvedValue(blank("doc-1"));
    mount();
    await dictationEnds(statuses, { recordId, error });
    expect(create).not.toHaveBeenCalled();
    expect(screen.getByTestId("where")).toHaveTextContent("POP /");
  });

  it("leaves the page the user went to while the document was being created", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(PHONE);
    const created = deferred<DocumentRecord>();
    vi.spyOn(documentRepository, "create").mockReturnValue(created.promise);
    mount();
    await dictationEnds(["recording", "idle"]);
    act(() => goTo("/history"));
    await act(async () => {
      created.resolve(blank("doc-late"));
      await created.promise;
    });
    expect(screen.getByTestId("where")).toHaveTextContent("PUSH /history");
  });
});
