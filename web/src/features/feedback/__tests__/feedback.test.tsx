import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authStore, refreshAccessToken } from "@/shared/session";
import { toastStore } from "@/shared/ui";
import { buildFeedbackReport, sendFeedbackReport, validEmailOrUndefined } from "../feedback-report";
import { feedbackDialogStore } from "../feedback-dialog-store";
import { FeedbackDialog } from "../feedback-dialog";
import { FeedbackPane } from "../feedback-pane";

vi.mock("@/shared/session", async (original) => ({
  ...(await original<typeof import("@/shared/session")>()),
  refreshAccessToken: vi.fn(),
}));

const fetchMock = vi.fn<typeof fetch>();
const answer = (status: number) => new Response(status === 201 ? "{}" : "refusé", { status });
const sentBodies = () => fetchMock.mock.calls.map(([, init]) => JSON.parse(String(init?.body)));
const sentAuth = () => fetchMock.mock.calls.map(([, init]) => (init?.headers as Record<string, string>).Authorization ?? null);

beforeEach(() => {
  vi.stubGlobal("fetch", fetchMock);
  fetchMock.mockReset();
  vi.mocked(refreshAccessToken).mockReset();
  authStore.setState({ accessToken: null, user: null, isAuthenticated: false, anonId: "anon-1" });
  toastStore.setState({ toasts: [] });
  feedbackDialogStore.setState({ isOpen: false, step: "choose", type: "bug" });
});
afterEach(() => vi.unstubAllGlobals());

describe("buildFeedbackReport", () => {
  it("cuts the title, trims, and leaves out blank ids", () => {
    const message = `  ${"a".repeat(120)}  `;
    const report = buildFeedbackReport(
      { reportType: "bug", title: message.trim().slice(0, 80), context: message, professionalId: "  ", workspaceId: " ws-1 " },
      new Date("2026-02-03T04:05:06Z"),
    );
    expect(report).toEqual({
      report_type: "bug",
      title: "a".repeat(80),
      context: "a".repeat(120),
      occurred_at: "2026-02-03T04:05:06.000Z",
      environment: "PROD",
      application: "tolvek",
      interface: "web",
      workspace_id: "ws-1",
    });
  });

  it.each([
    [" dr@cabinet.fr ", "dr@cabinet.fr"],
    ["dr@cabinet", undefined],
    ["dr cabinet@x.fr", undefined],
    ["@x.fr", undefined],
    ["", undefined],
    [undefined, undefined],
  ])("keeps the e-mail %j as %j", (email, kept) => {
    expect(validEmailOrUndefined(email)).toBe(kept);
  });
});

describe("sendFeedbackReport", () => {
  const fields = { reportType: "question" as const, context: "Comment ?" };

  it("posts again once, with the new token, after a refused token is refreshed", async () => {
    authStore.setState({ accessToken: "old", isAuthenticated: true });
    vi.mocked(refreshAccessToken).mockImplementation(async () => {
      authStore.setState({ accessToken: "new" });
      return "refreshed";
    });
    fetchMock.mockResolvedValueOnce(answer(401)).mockResolvedValueOnce(answer(201));
    await sendFeedbackReport(fields);
    expect(sentAuth()).toEqual(["Bearer old", "Bearer new"]);
    expect(sentBodies()[0]).toEqual(sentBodies()[1]);
  });

  it.each([
    ["a second refusal", "old", "refreshed", [401, 401], 2, "HTTP 401"],
    ["a refresh that fails", "old", "session-expired", [401], 1, "HTTP 401"],
    ["an anonymous refusal", null, "refreshed", [401], 1, "HTTP 401"],
    ["a server failure", "old", "refreshed", [500], 1, "HTTP 500"],
  ] as const)("fails after %s", async (_name, token, refresh, statuses, posts, text) => {
    authStore.setState({ accessToken: token });
    vi.mocked(refreshAccessToken).mockResolvedValue(refresh);
    for (const status of statuses) fetchMock.mockResolvedValueOnce(answer(status));
    await expect(sendFeedbackReport(fields)).rejects.toThrow(`Échec de l'envoi du rapport (${text})`);
    expect(fetchMock).toHaveBeenCalledTimes(posts);
  });

  it("sends the anonymous session when nobody is signed in", async () => {
    fetchMock.mockResolvedValueOnce(answer(201));
    await sendFeedbackReport(fields);
    const init = fetchMock.mock.calls[0]![1]!;
    expect(init.headers).toEqual({ "Content-Type": "application/json", "x-anonymous-session-id": "anon-1" });
    expect(init.credentials).toBe("include");
    expect(String(fetchMock.mock.calls[0]![0])).toMatch(/\/api\/v1\/webhook\/reports$/);
  });
});

describe("FeedbackDialog", () => {
  it("keeps the message after a refusal and asks an anonymous user to sign in", async () => {
    fetchMock.mockResolvedValue(answer(401));
    render(<FeedbackDialog />);
    feedbackDialogStore.getState().open();
    await userEvent.click(await screen.findByTestId("feedback-type-bug"));
    const field = screen.getByLabelText("Que faisiez-vous lorsque le problème est survenu ?");
    expect(field).toHaveFocus();
    expect(screen.getByTestId("feedback-send")).toBeDisabled();
    await userEvent.type(field, "La dictée s’arrête");
    await userEvent.click(screen.getByTestId("feedback-send"));
    await vi.waitFor(() =>
      expect(toastStore.getState().toasts).toMatchObject([
        { title: "Envoi impossible", description: "Connectez-vous pour transmettre votre message au fondateur." },
      ]),
    );
    expect(field).toHaveValue("La dictée s’arrête");
    expect(feedbackDialogStore.getState().isOpen).toBe(true);
  });

  it("opened again while a send is on its way, it is a new form that the earlier send does not close", async () => {
    let deliver!: (response: Response) => void;
    fetchMock.mockImplementation(() => new Promise<Response>((resolve) => (deliver = resolve)));
    render(<FeedbackDialog />);
    feedbackDialogStore.getState().open();
    await userEvent.click(await screen.findByTestId("feedback-type-bug"));
    await userEvent.type(screen.getByLabelText("Que faisiez-vous lorsque le problème est survenu ?"), "Premier message");
    await userEvent.click(screen.getByTestId("feedback-send"));
    expect(screen.getByTestId("feedback-send")).toHaveTextContent("Envoi…");

    feedbackDialogStore.getState().close();
    feedbackDialogStore.getState().open();
    await userEvent.click(await screen.findByTestId("feedback-type-bug"));
    await userEvent.type(screen.getByLabelText("Que faisiez-vous lorsque le problème est survenu ?"), "Second");
    expect(screen.getByTestId("feedback-send")).toHaveTextContent("Envoyer au fondateur");
    expect(screen.getByTestId("feedback-send")).toBeEnabled();

    deliver(answer(201));
    await vi.waitFor(() => expect(toastStore.getState().toasts).toMatchObject([{ title: "Merci pour votre retour" }]));
    expect(feedbackDialogStore.getState().isOpen).toBe(true);
    expect(screen.getByLabelText("Que faisiez-vous lorsque le problème est survenu ?")).toHaveValue("Second");
  });
});

describe("FeedbackPane", () => {
  it("sends 200 characters with an 80-character title, and shows the thanks with the e-mail", async () => {
    authStore.setState({ accessToken: "tok", isAuthenticated: true, user: { email: "dr@cabinet.fr", professionalId: "p-1" } });
    fetchMock.mockResolvedValueOnce(answer(500)).mockResolvedValueOnce(answer(201));
    render(<FeedbackPane surface="desktop" />);
    const message = "b".repeat(200);
    await userEvent.click(screen.getByRole("button", { name: /Poser une question/ }));
    await userEvent.click(screen.getByLabelText("Message"));
    await userEvent.paste(message);
    await userEvent.click(screen.getByRole("button", { name: "Envoyer" }));
    expect(await screen.findByText("Envoi impossible")).toBeInTheDocument();
    expect(screen.getByLabelText("Message")).toHaveValue(message);
    await userEvent.click(screen.getByRole("button", { name: "Réessayer" }));
    expect(await screen.findByTestId("settings-feedback-ok")).toHaveTextContent("Nous vous recontacterons sur dr@cabinet.fr si besoin.");
    expect(sentBodies()[1]).toMatchObject({
      report_type: "question",
      title: "b".repeat(80),
      context: message,
      professional_id: "p-1",
      email: "dr@cabinet.fr",
    });
  });
});
