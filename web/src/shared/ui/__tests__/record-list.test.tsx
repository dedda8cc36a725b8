import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Dialog } from "../dialog";
import { EditDialogContent, useSaveAndClose } from "../edit-dialog";
import { RecordList, RecordListEmpty, useDeletionConfirmation, withToasts, type RecordListProps } from "../record-list";
import { toastStore } from "../toast-store";

afterEach(() => {
  toastStore.setState({ toasts: [] });
});

const ROWS = <ul data-testid="rows" />;

function SearchableList({ names, ...state }: Pick<RecordListProps, "loading" | "error" | "reload"> & { names: string[] }) {
  const [query, setQuery] = useState("");
  const shown = names.filter((name) => name.includes(query));
  return (
    <RecordList
      {...state}
      count={names.length}
      empty={<RecordListEmpty title="Rien" description="Aucun élément." />}
      search={{ query, onQueryChange: setQuery, placeholder: "Chercher…", shown: shown.length, noMatch: `Rien pour « ${query} ».` }}
    >
      {ROWS}
    </RecordList>
  );
}

describe("RecordList", () => {
  it.each<[string, { loading: boolean; error: string | null; names: string[] }, string]>([
    ["loading", { loading: true, error: null, names: ["a"] }, "Chargement…"],
    ["failed", { loading: false, error: "Panne", names: ["a"] }, "Panne"],
    ["empty", { loading: false, error: null, names: [] }, "Aucun élément."],
  ])("while %s shows its state and no search field", (_label, state, text) => {
    render(<SearchableList {...state} reload={() => undefined} />);
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByRole("textbox", { name: "Chercher…" })).toBeNull();
    expect(screen.queryByTestId("rows")).toBeNull();
  });

  it("retries a failed load, and clears a search that kept nothing", async () => {
    const reload = vi.fn();
    const { rerender } = render(<SearchableList loading={false} error="Panne" names={["alpha"]} reload={reload} />);
    await userEvent.click(screen.getByRole("button", { name: "Réessayer" }));
    expect(reload).toHaveBeenCalledOnce();

    rerender(<SearchableList loading={false} error={null} names={["alpha"]} reload={reload} />);
    expect(screen.getByTestId("rows")).toBeInTheDocument();
    await userEvent.type(screen.getByRole("textbox", { name: "Chercher…" }), "z");
    expect(screen.getByText("Rien pour « z ».")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Effacer la recherche" }));
    expect(screen.getByRole("textbox", { name: "Chercher…" })).toHaveValue("");
    expect(screen.getByTestId("rows")).toBeInTheDocument();
  });
});

function DeletableRows({ remove }: { remove(name: string): void }) {
  const deletion = useDeletionConfirmation<string>({ title: "Supprimer ?", describe: (name) => `« ${name} » disparaîtra.`, remove });
  return (
    <>
      {["alpha", "beta"].map((name) => (
        <button key={name} type="button" onClick={() => deletion.ask(name)}>
          {name}
        </button>
      ))}
      {deletion.dialog}
    </>
  );
}

describe("useDeletionConfirmation", () => {
  it("deletes only the asked record, only once confirmed, and closes either way", async () => {
    const remove = vi.fn();
    render(<DeletableRows remove={remove} />);
    await userEvent.click(screen.getByRole("button", { name: "alpha" }));
    expect(screen.getByText("« alpha » disparaîtra.")).toBeInTheDocument();
    await userEvent.click(screen.getByTestId("confirm-dialog-cancel-button"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(remove).not.toHaveBeenCalled();

    await userEvent.click(screen.getByRole("button", { name: "beta" }));
    await userEvent.click(screen.getByTestId("confirm-dialog-confirm-button"));
    expect(remove).toHaveBeenCalledExactlyOnceWith("beta");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("withToasts", () => {
  it("toasts the success and answers the result, or toasts the failure's text and throws it", async () => {
    await expect(
      withToasts(
        () => Promise.resolve(7),
        { title: "Fait", description: "C'est fait" },
        () => "jamais",
      ),
    ).resolves.toBe(7);
    const failure = new Error("panne");
    await expect(
      withToasts(
        () => Promise.reject(failure),
        { title: "Fait", description: "C'est fait" },
        (error) => `Échec : ${String(error)}`,
      ),
    ).rejects.toBe(failure);
    expect(toastStore.getState().toasts.map(({ title, description, variant }) => [title, description, variant])).toEqual([
      ["Fait", "C'est fait", undefined],
      ["Erreur", "Échec : Error: panne", "destructive"],
    ]);
  });
});

function SavingDialog({ onSubmit }: { onSubmit(input: string): Promise<unknown> }) {
  const [open, setOpen] = useState(true);
  const { saving, save } = useSaveAndClose(onSubmit, setOpen);
  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <EditDialogContent title="Modifier" saveDisabled={saving} onSave={() => void save("texte")} onCancel={() => setOpen(false)}>
        <p>champs</p>
      </EditDialogContent>
    </Dialog>
  );
}

describe("useSaveAndClose", () => {
  it("keeps the dialog open when saving fails and closes it once saved", async () => {
    const onSubmit = vi
      .fn<(input: string) => Promise<unknown>>()
      .mockRejectedValueOnce(new Error("panne"))
      .mockResolvedValueOnce(undefined);
    render(<SavingDialog onSubmit={onSubmit} />);
    await userEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Enregistrer" })).toBeEnabled();
    await userEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(onSubmit).toHaveBeenCalledWith("texte");
  });
});
