import { useState, type FormEvent } from "react";
import { Button, ConfirmDialog, Icon, Input, mergeClasses, toast } from "@/shared/ui";
import { useCorrections, useVocabulary } from "./hooks";
import { dictionaryErrorMessage, type Correction, type VocabularyTerm } from "./model";

type Tab = "corrections" | "vocabulary";

const byLocale = (a: string, b: string) => a.localeCompare(b);
/** Both sides folded: "HTA" is found by "hta" and "hta" by "HTA". */
const contains = (text: string, query: string) => text.toLocaleLowerCase().includes(query.trim().toLocaleLowerCase());

async function withToasts<T>(action: () => Promise<T>, success: { title: string; description: string }, failure: string): Promise<T | null> {
  try {
    const result = await action();
    toast(success);
    return result;
  } catch (error) {
    toast({ variant: "destructive", title: "Erreur", description: dictionaryErrorMessage(error, error instanceof Error && error.name === "OldEntryKeptError" ? error.message : failure) });
    return null;
  }
}

function SearchEmpty({ text, onClear }: { text: string; onClear(): void }) {
  return (
    <div className="space-y-2 text-center">
      <p className="text-sm">{text}</p>
      <Button variant="outline" onClick={onClear}>
        Effacer la recherche
      </Button>
    </div>
  );
}

function LoadState({ loading, error, reload }: { loading: boolean; error: string | null; reload(): void }) {
  if (loading) return <p className="text-sm text-muted-foreground">Chargement…</p>;
  return (
    <div className="space-y-2">
      <p className="text-sm text-destructive">{error}</p>
      <Button variant="outline" onClick={reload}>
        Réessayer
      </Button>
    </div>
  );
}

interface CorrectionFormProps {
  initial?: { wrongForm: string; correctForm: string };
  editing?: boolean;
  onSubmit(input: { wrongForm: string; correctForm: string }): Promise<unknown>;
  onCancel?(): void;
}

function CorrectionForm({ initial, editing = false, onSubmit, onCancel }: CorrectionFormProps) {
  const [wrongForm, setWrongForm] = useState(initial?.wrongForm ?? "");
  const [correctForm, setCorrectForm] = useState(initial?.correctForm ?? "");
  const [attempted, setAttempted] = useState(false);
  const complete = wrongForm.trim() !== "" && correctForm.trim() !== "";
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setAttempted(true);
    if (!complete) return;
    const done = await onSubmit({ wrongForm: wrongForm.trim(), correctForm: correctForm.trim() });
    if (done !== null && !editing) {
      setWrongForm("");
      setCorrectForm("");
      setAttempted(false);
    }
  };
  return (
    <form className="flex items-center gap-2" onSubmit={(event) => void submit(event)} data-testid={editing ? "correction-edit-form" : "correction-add-form"}>
      <Input
        aria-label="Orthographe à éviter"
        placeholder="Orthographe à éviter"
        value={wrongForm}
        aria-invalid={attempted && wrongForm.trim() === ""}
        onChange={(event) => setWrongForm(event.target.value)}
        autoFocus={editing}
      />
      <Icon icon="fa-solid fa-arrow-right" className="text-muted-foreground" />
      <Input
        aria-label="Orthographe préférée"
        placeholder="Orthographe préférée"
        value={correctForm}
        aria-invalid={attempted && correctForm.trim() === ""}
        onChange={(event) => setCorrectForm(event.target.value)}
      />
      {editing ? (
        <>
          <Button type="submit" disabled={attempted && !complete}>
            Enregistrer
          </Button>
          <Button type="button" variant="ghost" onClick={onCancel}>
            Annuler
          </Button>
        </>
      ) : (
        <Button type="submit" disabled={attempted && !complete}>
          <Icon icon="fa-solid fa-plus" />
          <span className="sr-only">Ajouter</span>
        </Button>
      )}
    </form>
  );
}

function CorrectionsTab() {
  const { corrections, loading, error, reload, create, update, remove } = useCorrections();
  const [query, setQuery] = useState("");
  const [editing, setEditing] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<Correction | null>(null);
  const shown = corrections
    .filter((correction) => contains(correction.wrongForm, query) || contains(correction.correctForm, query))
    .sort((a, b) => byLocale(a.wrongForm, b.wrongForm));

  return (
    <section className="space-y-4">
      <p className="text-sm text-muted-foreground">Une orthographe à éviter, remplacée automatiquement par l'orthographe préférée pendant la dictée.</p>
      <CorrectionForm
        onSubmit={(input) => withToasts(() => create(input), { title: "Ajoutée", description: "Correction ajoutée au dictionnaire" }, "Ajout impossible")}
      />
      {!loading && !error && corrections.length > 0 ? (
        <Input value={query} placeholder="Rechercher une correction…" aria-label="Rechercher une correction…" onChange={(event) => setQuery(event.target.value)} />
      ) : null}
      {loading || error ? (
        <LoadState loading={loading} error={error} reload={reload} />
      ) : corrections.length === 0 ? (
        <div className="space-y-3 rounded-lg border border-dashed border-border p-8 text-center">
          <p className="font-medium">Aucune correction pour l'instant</p>
          <p className="text-sm text-muted-foreground">
            Une correction associe une orthographe mal reconnue à l'orthographe que vous préférez : elle est remplacée automatiquement à chaque dictée.
          </p>
          <div className="mx-auto inline-flex items-center gap-2 rounded-md bg-muted px-3 py-2 text-sm">
            <span className="line-through">hémoragique</span>
            <Icon icon="fa-solid fa-arrow-right" className="text-muted-foreground" />
            <span className="font-medium">hémorragique</span>
          </div>
        </div>
      ) : shown.length === 0 ? (
        <SearchEmpty text={`Aucune correction ne correspond à « ${query} ».`} onClear={() => setQuery("")} />
      ) : (
        <ul className="divide-y divide-border rounded-lg border border-border">
          {shown.map((correction) =>
            editing === correction.id ? (
              <li key={correction.id} className="p-3">
                <CorrectionForm
                  editing
                  initial={correction}
                  onCancel={() => setEditing(null)}
                  onSubmit={async (input) => {
                    const done = await withToasts(() => update(correction.id, input), { title: "Enregistrée", description: "Correction mise à jour" }, "Enregistrement impossible");
                    setEditing(null);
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
                  <Button variant="ghost" size="sm" onClick={() => setDeleting(correction)}>
                    Supprimer
                  </Button>
                </span>
              </li>
            ),
          )}
        </ul>
      )}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && setDeleting(null)}
        title="Supprimer la correction ?"
        description={deleting ? `« ${deleting.wrongForm} → ${deleting.correctForm} » sera définitivement supprimée.` : undefined}
        confirmLabel="Supprimer"
        destructive
        onConfirm={() => {
          const target = deleting;
          setDeleting(null);
          if (target) return withToasts(() => remove(target.id), { title: "Supprimée", description: "Correction supprimée" }, "Suppression impossible");
        }}
      />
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
  const [term, setTerm] = useState(initial);
  const [attempted, setAttempted] = useState(false);
  const complete = term.trim() !== "";
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setAttempted(true);
    if (!complete) return;
    const done = await onSubmit(term.trim());
    if (done !== null && !editing) {
      setTerm("");
      setAttempted(false);
    }
  };
  return (
    <form className="flex items-center gap-2" onSubmit={(event) => void submit(event)} data-testid={editing ? "term-edit-form" : "term-add-form"}>
      <Input
        aria-label="Nouveau terme"
        placeholder="Ajouter un terme (nom propre, sigle…)"
        value={term}
        aria-invalid={attempted && !complete}
        onChange={(event) => setTerm(event.target.value)}
        autoFocus={editing}
      />
      <Button type="submit" disabled={attempted && !complete}>
        {editing ? "Enregistrer" : <Icon icon="fa-solid fa-plus" />}
        {editing ? null : <span className="sr-only">Ajouter</span>}
      </Button>
      {editing ? (
        <Button type="button" variant="ghost" onClick={onCancel}>
          Annuler
        </Button>
      ) : null}
    </form>
  );
}

const EXAMPLE_TERMS = ["Kardégic", "Dr Vasseur", "NFS"];

function VocabularyTab() {
  const { terms, loading, error, reload, create, update, remove } = useVocabulary();
  const [query, setQuery] = useState("");
  const [editing, setEditing] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<VocabularyTerm | null>(null);
  const shown = terms.filter((term) => contains(term.term, query)).sort((a, b) => byLocale(a.term, b.term));

  return (
    <section className="space-y-4">
      <p className="text-sm text-muted-foreground">Noms propres, sigles, termes métier… reconnus tels quels par la dictée dès leur ajout.</p>
      <TermForm onSubmit={(term) => withToasts(() => create({ term }), { title: "Ajouté", description: "Terme ajouté au dictionnaire" }, "Ajout impossible")} />
      {!loading && !error && terms.length > 0 ? (
        <Input value={query} placeholder="Rechercher un terme…" aria-label="Rechercher un terme…" onChange={(event) => setQuery(event.target.value)} />
      ) : null}
      {loading || error ? (
        <LoadState loading={loading} error={error} reload={reload} />
      ) : terms.length === 0 ? (
        <div className="space-y-3 rounded-lg border border-dashed border-border p-8 text-center">
          <p className="font-medium">Aucun terme pour l'instant</p>
          <p className="text-sm text-muted-foreground">
            Un terme libre est reconnu tel quel par la dictée : nom de médicament, nom propre, sigle métier… utile pour les mots que l'orthographe standard ne
            connaît pas.
          </p>
          <div className="flex justify-center gap-2">
            {EXAMPLE_TERMS.map((example) => (
              <span key={example} className="rounded-full bg-muted px-3 py-1 text-sm">
                {example}
              </span>
            ))}
          </div>
        </div>
      ) : shown.length === 0 ? (
        <SearchEmpty text={`Aucun terme ne correspond à « ${query} ».`} onClear={() => setQuery("")} />
      ) : (
        <ul className="flex flex-wrap gap-2">
          {shown.map((term) =>
            editing === term.id ? (
              <li key={term.id}>
                <TermForm
                  editing
                  initial={term.term}
                  onCancel={() => setEditing(null)}
                  onSubmit={async (text) => {
                    const done = await withToasts(() => update(term.id, { term: text }), { title: "Enregistré", description: "Terme mis à jour" }, "Enregistrement impossible");
                    setEditing(null);
                    return done;
                  }}
                />
              </li>
            ) : (
              <li key={term.id} data-testid="term-chip" className="flex items-center gap-1 rounded-full border border-border py-1 pl-3 pr-1 text-sm">
                <span>{term.term}</span>
                <Button variant="ghost" size="sm" aria-label="Modifier" onClick={() => setEditing(term.id)}>
                  <Icon icon="fa-solid fa-pen" />
                </Button>
                <Button variant="ghost" size="sm" aria-label="Supprimer" onClick={() => setDeleting(term)}>
                  <Icon icon="fa-solid fa-xmark" />
                </Button>
              </li>
            ),
          )}
        </ul>
      )}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && setDeleting(null)}
        title="Supprimer le terme ?"
        description={deleting ? `« ${deleting.term} » sera définitivement supprimé.` : undefined}
        confirmLabel="Supprimer"
        destructive
        onConfirm={() => {
          const target = deleting;
          setDeleting(null);
          if (target) return withToasts(() => remove(target.id), { title: "Supprimé", description: "Terme supprimé" }, "Suppression impossible");
        }}
      />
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
            className={mergeClasses("-mb-px border-b-2 px-3 py-2 text-sm", tab === id ? "border-primary font-medium" : "border-transparent text-muted-foreground")}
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
