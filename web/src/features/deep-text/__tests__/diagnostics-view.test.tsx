import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { deepTextDiagnosticsStore } from "../diagnostics-store";
import { DeepTextDiagnostics } from "../diagnostics-view";

beforeEach(() => deepTextDiagnosticsStore.setState({ counts: {}, events: [] }));

describe("DeepTextDiagnostics", () => {
  it("says the journal is empty and offers no reset before any cycle", () => {
    render(<DeepTextDiagnostics />);
    expect(screen.getByText(/^Aucune modification vocale enregistrée\./)).toBeInTheDocument();
    expect(screen.queryByTestId("deep-text-diagnostics-reset")).toBeNull();
  });

  it("lists counts highest first, ties by code, unknown codes as they are, and the latest cycle", async () => {
    const at = new Date(2026, 11, 16, 9, 5).getTime();
    deepTextDiagnosticsStore.setState({
      counts: { "target-changed": 2, applied: 2, "capture:expired": 5, "zz-new-code": 1 },
      events: [{ at, issue: "applied", durationMs: 1260 }],
    });
    render(<DeepTextDiagnostics />);
    const rows = within(screen.getByTestId("deep-text-diagnostics-counts"))
      .getAllByRole("listitem")
      .map((row) => row.textContent);
    expect(rows).toEqual([
      "Capture expirée (dictée traitée normalement)5",
      "Modification appliquée2",
      "Application changée2",
      "zz-new-code1",
    ]);
    expect(screen.getByText("10 cycles au total. Dernier : 16/12 09:05 · 1,3 s")).toBeInTheDocument();
    await userEvent.click(screen.getByTestId("deep-text-diagnostics-reset"));
    expect(deepTextDiagnosticsStore.getState().counts).toEqual({});
  });
});
