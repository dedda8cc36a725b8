import { useState } from "react";
import { Button, RecordList, RecordListEmpty, useDeletionConfirmation } from "@/shared/ui";
import { useTextShortcuts } from "../hooks";
import type { TextShortcut, TextShortcutInput } from "../model";
import { TextShortcutDialog } from "../text-shortcut-dialog";
import { byLocaleName, withToasts } from "./feedback";
import { LibraryPageHeader, RowAction } from "./page-parts";

const EXAMPLE_TRIGGER = "examen normal";
const EXAMPLE_TEXT = "Patient conscient, orienté. Pas de déficit sensitivo-moteur. Auscultation cardio-pulmonaire normale…";

export function matchesShortcut(shortcut: TextShortcut, query: string): boolean {
  const needle = query.trim().toLowerCase();
  if (needle === "") return true;
  return [shortcut.name, ...shortcut.aliases, shortcut.content].some((text) => text.toLowerCase().includes(needle));
}

type Editing = { shortcut: TextShortcut | null } | null;

export function TextShortcutsPage() {
  const { shortcuts, loading, error, reload, create, update, remove } = useTextShortcuts();
  const [query, setQuery] = useState("");
  const [editing, setEditing] = useState<Editing>(null);
  const deletion = useDeletionConfirmation<TextShortcut>({
    title: "Supprimer le raccourci ?",
    describe: (shortcut) => `« ${shortcut.name} » sera définitivement supprimé.`,
    remove: (shortcut) =>
      withToasts(() => remove(shortcut.id), { title: "Supprimé", description: "Raccourci supprimé" }, "Suppression impossible").catch(
        () => undefined,
      ),
  });
  const shown = shortcuts.filter((shortcut) => matchesShortcut(shortcut, query)).sort(byLocaleName);

  const save = (input: TextShortcutInput) => {
    const current = editing?.shortcut;
    if (current) {
      return withToasts(
        () => update(current.id, input),
        { title: "Enregistré", description: "Raccourci mis à jour" },
        "Enregistrement impossible",
      );
    }
    return withToasts(() => create(input), { title: "Créé", description: "Raccourci créé" }, "Enregistrement impossible");
  };

  return (
    <div className="mx-auto w-full max-w-4xl space-y-6 p-6">
      <LibraryPageHeader
        title="Raccourcis texte"
        description="Définissez un morceau d'examen clinique normal, une conclusion type, une formule de politesse… insérés automatiquement dès que vous dictez leur déclencheur."
        onCreate={() => setEditing({ shortcut: null })}
      />
      <RecordList
        loading={loading}
        error={error}
        reload={reload}
        count={shortcuts.length}
        search={{
          query,
          onQueryChange: setQuery,
          placeholder: "Rechercher un déclencheur, un alias ou un texte…",
          shown: shown.length,
          noMatch: `Aucun raccourci ne correspond à « ${query} ».`,
        }}
        empty={
          <RecordListEmpty
            title="Aucun raccourci pour l'instant"
            description="Un raccourci associe un déclencheur court à un texte complet — examen normal, conclusion type, formule de politesse — inséré automatiquement dès que vous le dictez."
          >
            <div className="mx-auto max-w-md rounded-md bg-muted p-3 text-left text-sm">
              <p className="font-medium">« {EXAMPLE_TRIGGER} »</p>
              <p className="text-muted-foreground">{EXAMPLE_TEXT}</p>
            </div>
            <Button onClick={() => setEditing({ shortcut: null })}>Créer mon premier raccourci</Button>
          </RecordListEmpty>
        }
      >
        <ul className="space-y-3">
          {shown.map((shortcut) => (
            <li
              key={shortcut.id}
              data-testid="shortcut-row"
              className="flex items-start justify-between gap-4 rounded-lg border border-border bg-card p-4"
            >
              <div className="min-w-0 space-y-1">
                <p className="font-medium">{shortcut.name}</p>
                {shortcut.aliases.length > 0 ? <p className="text-xs text-muted-foreground">{shortcut.aliases.join(", ")}</p> : null}
                <p className="line-clamp-2 whitespace-pre-line text-sm text-muted-foreground">{shortcut.content}</p>
              </div>
              <div className="flex shrink-0 gap-1">
                <RowAction label="Modifier" icon="fa-solid fa-pen" onClick={() => setEditing({ shortcut })} />
                <RowAction label="Supprimer" icon="fa-solid fa-trash" onClick={() => deletion.ask(shortcut)} />
              </div>
            </li>
          ))}
        </ul>
      </RecordList>
      <TextShortcutDialog
        open={editing !== null}
        onOpenChange={(open) => !open && setEditing(null)}
        shortcut={editing?.shortcut}
        existing={shortcuts}
        onSubmit={save}
      />
      {deletion.dialog}
    </div>
  );
}
