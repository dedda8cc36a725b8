import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Avatar } from "../avatar";
import { ConfirmDialog } from "../confirm-dialog";
import { ErrorBoundary, ViewErrorBoundary } from "../error-boundary";
import { REDACTED_MESSAGE } from "../redact-error";
import { toast, toastStore } from "../toast-store";
import { Toaster } from "../toaster";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  toastStore.setState({ toasts: [] });
});

function Boom({ error }: { error: Error }): never {
  throw error;
}

describe("toasts", () => {
  it("keep a toast with an action for 30 s and one without for 5 s, then remove them from the store", () => {
    vi.useFakeTimers();
    render(<Toaster />);
    act(() => {
      toast({ title: "Sans action" });
      toast({ title: "Avec action", action: { label: "Annuler", onClick: () => undefined } });
    });
    expect(screen.getAllByTestId("toast")).toHaveLength(2);
    act(() => vi.advanceTimersByTime(5_100));
    expect(screen.queryByText("Sans action")).toBeNull();
    expect(screen.getByText("Avec action")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(25_000));
    expect(screen.queryByText("Avec action")).toBeNull();
    expect(toastStore.getState().toasts).toEqual([]);
  });

  it("leaves out a missing title or description and removes the toast when its action is used", async () => {
    const onClick = vi.fn();
    render(<Toaster />);
    act(() => {
      toast({ description: "Enregistré", action: { label: "Voir", onClick } });
    });
    expect(screen.queryByTestId("toast-title")).toBeNull();
    expect(screen.getByTestId("toast-description")).toHaveTextContent("Enregistré");
    await userEvent.click(screen.getByTestId("toast-action"));
    expect(onClick).toHaveBeenCalledOnce();
    expect(toastStore.getState().toasts).toEqual([]);
  });
});

describe("ConfirmDialog", () => {
  function Harness({ onConfirm }: { onConfirm: () => Promise<void> }) {
    const [open, setOpen] = useState(true);
    return <ConfirmDialog open={open} onOpenChange={setOpen} title="Supprimer ?" destructive onConfirm={onConfirm} />;
  }

  it("closes at once on confirm even when the work it started fails later", async () => {
    let fail!: (error: Error) => void;
    const onConfirm = vi.fn(() => new Promise<void>((_resolve, reject) => (fail = reject)));
    render(<Harness onConfirm={onConfirm} />);
    await userEvent.click(screen.getByTestId("confirm-dialog-confirm-button"));
    expect(onConfirm).toHaveBeenCalledOnce();
    expect(screen.queryByText("Supprimer ?")).toBeNull();
    const rejected = new Error("réseau");
    fail(rejected);
    await expect(onConfirm.mock.results[0].value).rejects.toBe(rejected);
    expect(screen.queryByText("Supprimer ?")).toBeNull();
  });

  it("cancels without confirming", async () => {
    const onConfirm = vi.fn(async () => undefined);
    render(<Harness onConfirm={onConfirm} />);
    expect(screen.getByTestId("confirm-dialog-cancel-button")).toHaveTextContent("Annuler");
    await userEvent.click(screen.getByTestId("confirm-dialog-cancel-button"));
    expect(onConfirm).not.toHaveBeenCalled();
    expect(screen.queryByText("Supprimer ?")).toBeNull();
  });
});

describe("Avatar", () => {
  it("turns into initials once the picture fails to load", () => {
    render(<Avatar src="/photo.png" firstName="Anne" lastName="Roy" />);
    fireEvent.error(screen.getByRole("img"));
    expect(screen.getByRole("img", { name: "Avatar" })).toHaveTextContent("AR");
  });
});

describe("error boundaries", () => {
  it("shows the default fallback with the message and logs the failure", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(
      <ErrorBoundary>
        <Boom error={new Error("rendu impossible")} />
      </ErrorBoundary>,
    );
    expect(screen.getByText("Une erreur est survenue")).toBeInTheDocument();
    expect(screen.getByText("rendu impossible")).toBeInTheDocument();
    expect(log.mock.calls.some((call) => call[0] === "ErrorBoundary a intercepté une exception :")).toBe(true);
  });

  it("renders nothing in a view and logs the component with a redacted stack, never the message", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const error = new Error("texte dicté du patient", { cause: new Error("détail confidentiel") });
    error.stack = "Error: texte dicté du patient\n    at Overlay (overlay.tsx:3)\nCause: détail confidentiel";
    const { container } = render(
      <ViewErrorBoundary component="OverlayPage">
        <Boom error={error} />
      </ViewErrorBoundary>,
    );
    expect(container).toBeEmptyDOMElement();
    const entry = log.mock.calls.find((call) => call[0] === "[tolvek:error-boundary]");
    expect(entry?.[1]).toMatchObject({ component: "OverlayPage", name: "Error" });
    expect(entry?.[1].stack).toContain(REDACTED_MESSAGE);
    expect(JSON.stringify(entry)).not.toMatch(/dicté|confidentiel/);
    expect(log.mock.calls.some((call) => call[0] === "ErrorBoundary a intercepté une exception :")).toBe(false);
  });
});
