import { useState, type ChangeEvent, type FormEvent } from "react";
import {
  Button,
  Icon,
  Input,
  RecordList,
  RecordListEmpty,
  mergeClasses,
  useDeletionConfirmation,
  withToasts as toastOutcome,
} from "@/shared/ui";
import { useCorrections, useVocabulary } from "./hooks";
import { dictionaryErrorMessage, type Correction, type VocabularyTerm } from "./model";

type Tab = "corrections" | "vocabulary";

const byLocale = (a: string, b: string) => a.localeCompare(b);
/** Both sides folded: "HTA" is found by "hta" and "hta" by "HTA". */
const contains = (text: string, query: string) => text.toLocaleLowerCase().includes(query.trim().toLocaleLowerCase());

/** Runs an action and toasts how it went; answers null when it failed. */
const withToasts = <T,>(action: () => Promise<T>, success: { title: string; description: string }, failure: string): Promise<T | null> =>
  toastOutcome(action, success, (error) =>
    dictionaryErrorMessage(error, error instanceof Error && error.name === "OldEntryKeptError" ? error.message : failure),
  ).catch(() => null);

/**
 * The fields of an add or edit row. Nothing is sent while a field is blank
 * (the blank ones are marked once the user has tried); the values go trimmed,
 * and a successful add empties the row for the next entry.
 */
function useEntryForm<Fields extends Record<string, string>>(
  initial: Fields,
  editing: boolean,
  onSubmit: (values: Fields) => Promise<unknown>,
) {
  const [values, setValues] = useState(initial);
  const [attempted, setAttempted] = useState(false);
  const blank = (name: keyof Fields) => values[name].trim() === "";
  const complete = Object.keys(values).every((name) => !blank(name));
  const send = async () => {
    setAttempted(true);
    if (!complete) return;
    const trimmed = Object.fromEntries(Object.entries(values).map(([name, value]) => [name, value.trim()])) as Fields;
    const done = await onSubmit(trimmed);
    if (done !== null && !editing) {
      setValues(initial);
      setAttempted(false);
    }
  };
  return {
    values,
    change: (name: keyof Fields) => (event: ChangeEvent<HTMLInputElement>) =>
      setValues((current) => ({ ...current, [name]: event.target.value })),
    invalid: (name: keyof Fields) => attempted && blank(name),
    submitDisabled: attempted && !complete,
    submit: (event: FormEvent) => {
      event.preventDefault();
      void send();
    },
  };
}

function EntryFormButtons({ editing, disabled, onCancel }: { editing: boolean; disabled: boolean; onCancel?(): void }) {
  if (!editing) {
    return (
      <Button type="submit" disabled={disabled}>
        <Icon icon="fa-solid fa-plus" />
        <span className="sr-only">Ajouter</span>
      </Button>
    );
  }
  return (
    <>
      <Button type="submit" disabled={disabled}>
        Enregistrer
      </Button>
      <Button type="button" variant="ghost" onClick={onCancel}>
        Annuler
      </Button>
    </>
  );
}

interface CorrectionFormProps {
  initial?: { wrongForm: string; correctForm: string };
  editing?: boolean;
  onSubmit(input: { wrongForm: string; correctForm: string }): Promise<unknown>;
  onCancel?(): void;
}

function CorrectionForm({ initial, editing = false, onSubmit, onCancel }: CorrectionFormProps) {
  const form = useEntryForm({ wrongForm: initial?.wrongForm ?? "", correctForm: initial?.correctForm ?? "" }, editing, onSubmit);
  return (
    <form className="flex items-center gap-2" onSubmit={form.submit} data-testid={editing ? "correction-edit-form" : "correction-add-form"}>
      <Input
        aria-label="Orthographe à éviter"
        placeholder="Orthographe à éviter"
        value={form.values.wrongForm}
        aria-invalid={form.invalid("wrongForm")}
        onChange={form.change("wrongForm")}
        autoFocus={editing}
      />
      <Icon icon="fa-solid fa-arrow-right" className="text-muted-foreground" />
      <Input
        aria-label="Orthographe préférée"
        placeholder="Orthographe préférée"
        value={form.values.correctForm}
        aria-invalid={form.invalid("correctForm")}
        onChange={form.change("correctForm")}
      />
      <EntryFormButtons editing={editing} disabled={form.submitDisabled} onCancel={onCancel} />
    </form>
  );
}

function CorrectionsTab() {
  const { corrections, loading, error, reload, create, update, remove } = useCorrections();
  const [query, setQuery] = useState("");
  const [editing, setEditing] = useState<string | null>(null);
  const deletion = useDeletionConfirmation<Correction>({
    title: "Supprimer la correction ?",
    describe: (correction) => `« ${correction.wrongForm} → ${correction.correctForm} » sera définitivement supprimée.`,
    remove: (correction) =>
      withToasts(() => remove(correction.id), { title: "Supprimée", description: "Correction supprimée" }, "Suppression impossible"),
  });
  const shown = corrections
    .filter((correction) => contains(correction.wrongForm, query) || contains(correction.correctForm, query))
    .sort((a, b) => byLocale(a.wrongForm, b.wrongForm));

  return (
    <section className="space-y-4">
      <p className="text-sm text-muted-foreground">
        Une orthographe à éviter, remplacée automatiquement par l'orthographe préférée pendant la dictée.
      </p>
      <CorrectionForm
        onSubmit={(input) =>
          withToasts(() => create(input), { title: "Ajoutée", description: "Correction ajoutée au dictionnaire" }, "Ajout impossible")
        }
      />
      <RecordList
        loading={loading}
        error={error}
        reload={reload}
        count={corrections.length}
        search={{
          query,
          onQueryChange: setQuery,
          placeholder: "Rechercher une correction…",
          shown: shown.length,
          noMatch: `Aucune correction ne correspond à « ${query} ».`,
        }}
        empty={
          <RecordListEmpty
            title="Aucune correction pour l'instant"
            description="Une correction associe une orthographe mal reconnue à l'orthographe que vous préférez : elle est remplacée automatiquement à chaque dictée."
          >
            <div className="mx-auto inline-flex items-center gap-2 rounded-md bg-muted px-3 py-2 text-sm">
              <span className="line-through">hémoragique</span>
              <Icon icon="fa-solid fa-arrow-right" className="text-muted-foreground" />
              <span className="font-medium">hémorragique</span>
            </div>
          </RecordListEmpty>
        }
      >
        <ul className="divide-y divide-border rounded-lg border border-border">
          {shown.map((correction) =>
            editing === correction.id ? (
              <li key={correction.id} className="p-3">
                <CorrectionForm
                  editing
                  initial={correction}
                  onCancel={() => setEditing(null)}
                  onSubmit={async (input) => {
                    const done = await withToasts(
                      () => update(correction.id, input),
                      { title: "Enregistrée", description: "Correction mise à jour" },
                      "Enregistrement impossible",
                    );
                    // A failed save keeps the row open with what was typed.
                    if (done !== null) setEditing(null);
                    return done;
                  }}
                />
              </li>
            ) : (
              <li key={correction.id} data-testid="correction-row" className="flex items-center gap-3 p-3 text-sm">
                <span>{correction.wrongForm}</span>
                <Icon icon="fa-solid fa-arrow-right" className="text-muted-foreground" />
                <span className="font-medium">{correction.correctForm}</span>
                {correction.source === "auto" ? (
                  <span title="Ajouté automatiquement">
                    <Icon icon="fa-solid fa-wand-magic-sparkles" className="text-muted-foreground" />
                  </span>
                ) : null}
                {correction.status !== "confirmed" ? (
                  <span
                    className="rounded-full bg-muted px-2 py-0.5 text-xs"
                    title="Apprise automatiquement par observation : s'activera après avoir été rencontrée une nouvelle fois pendant la dictée."
                  >
                    En apprentissage
                  </span>
                ) : null}
                <span className="ml-auto flex gap-1">
                  <Button variant="ghost" size="sm" onClick={() => setEditing(correction.id)}>
                    Modifier
                  </Button>
                  <Button variant="ghost" size="sm" onClick={() => deletion.ask(correction)}>
                    Supprimer
                  </Button>
                </span>
              </li>
            ),
          )}
        </ul>
      </RecordList>
      {deletion.dialog}
    </section>
  );
}

interface TermFormProps {
  initial?: string;
  editing?: boolean;
  onSubmit(term: string): Promise<unknown>;
  onCancel?(): void;
}

function TermForm({ initial = "", editing = false, onSubmit, onCancel }: TermFormProps) {
  const form = useEntryForm({ term: initial }, editing, ({ term }) => onSubmit(term));
  return (
    <form className="flex items-center gap-2" onSubmit={form.submit} data-testid={editing ? "term-edit-form" : "term-add-form"}>
      <Input
        aria-label="Nouveau terme"
        placeholder="Ajouter un terme (nom propre, sigle…)"
        value={form.values.term}
        aria-invalid={form.invalid("term")}
        onChange={form.change("term")}
        autoFocus={editing}
      />
      <EntryFormButtons editing={editing} disabled={form.submitDisabled} onCancel={onCancel} />
    </form>
  );
}

const EXAMPLE_TERMS = ["Kardégic", "Dr Vasseur", "NFS"];

function VocabularyTab() {
  const { terms, loading, error, reload, create, update, remove } = useVocabulary();
  const [query, setQuery] = useState("");
  const [editing, setEditing] = useState<string | null>(null);
  const deletion = useDeletionConfirmation<VocabularyTerm>({
    title: "Supprimer le terme ?",
    describe: (term) => `« ${term.term} » sera définitivement supprimé.`,
    remove: (term) => withToasts(() => remove(term.id), { title: "Supprimé", description: "Terme supprimé" }, "Suppression impossible"),
  });
  const shown = terms.filter((term) => contains(term.term, query)).sort((a, b) => byLocale(a.term, b.term));

  return (
    <section className="space-y-4">
      <p className="text-sm text-muted-foreground">
        Noms propres, sigles, termes métier… reconnus tels quels par la dictée dès leur ajout.
      </p>
      <TermForm
        onSubmit={(term) =>
          withToasts(() => create({ term }), { title: "Ajouté", description: "Terme ajouté au dictionnaire" }, "Ajout impossible")
        }
      />
      <RecordList
        loading={loading}
        error={error}
        reload={reload}
        count={terms.length}
        search={{
          query,
          onQueryChange: setQuery,
          placeholder: "Rechercher un terme…",
          shown: shown.length,
          noMatch: `Aucun terme ne correspond à « ${query} ».`,
        }}
        empty={
          <RecordListEmpty
            title="Aucun terme pour l'instant"
            description="Un terme libre est reconnu tel quel par la dictée : nom de médicament, nom propre, sigle métier… utile pour les mots que l'orthographe standard ne connaît pas."
          >
            <div className="flex justify-center gap-2">
              {EXAMPLE_TERMS.map((example) => (
                <span key={example} className="rounded-full bg-muted px-3 py-1 text-sm">
                  {example}
                </span>
              ))}
            </div>
          </RecordListEmpty>
        }
      >
        <ul className="flex flex-wrap gap-2">
          {shown.map((term) =>
            editing === term.id ? (
              <li key={term.id}>
                <TermForm
                  editing
                  initial={term.term}
                  onCancel={() => setEditing(null)}
                  onSubmit={async (text) => {
                    const done = await withToasts(
                      () => update(term.id, { term: text }),
                      { title: "Enregistré", description: "Terme mis à jour" },
                      "Enregistrement impossible",
                    );
                    if (done !== null) setEditing(null);
                    return done;
                  }}
                />
              </li>
            ) : (
              <li
                key={term.id}
                data-testid="term-chip"
                className="flex items-center gap-1 rounded-full border border-border py-1 pl-3 pr-1 text-sm"
              >
                <span>{term.term}</span>
                <Button variant="ghost" size="sm" aria-label="Modifier" onClick={() => setEditing(term.id)}>
                  <Icon icon="fa-solid fa-pen" />
                </Button>
                <Button variant="ghost" size="sm" aria-label="Supprimer" onClick={() => deletion.ask(term)}>
                  <Icon icon="fa-solid fa-xmark" />
                </Button>
              </li>
            ),
          )}
        </ul>
      </RecordList>
      {deletion.dialog}
    </section>
  );
}

const TABS: ReadonlyArray<[Tab, string]> = [
  ["corrections", "Corrections"],
  ["vocabulary", "Vocabulaire"],
];

export function DictionaryPage() {
  const [tab, setTab] = useState<Tab>("corrections");
  return (
    <div className="mx-auto w-full max-w-4xl space-y-6 p-6">
      <h1 className="text-2xl font-semibold">Dictionnaire</h1>
      <nav aria-label="Sections du dictionnaire" className="flex gap-2 border-b border-border">
        {TABS.map(([id, label]) => (
          <button
            key={id}
            type="button"
            data-testid={`dictionary-tab-${id}`}
            aria-current={tab === id ? "page" : undefined}
            className={mergeClasses(
              "-mb-px border-b-2 px-3 py-2 text-sm",
              tab === id ? "border-primary font-medium" : "border-transparent text-muted-foreground",
            )}
            onClick={() => setTab(id)}
          >
            {label}
          </button>
        ))}
      </nav>
      {tab === "corrections" ? <CorrectionsTab /> : <VocabularyTab />}
    </div>
  );
}
