import { useState } from "react";
import { Dialog, EditDialogContent, FieldRow, Input, Textarea, useSaveAndClose } from "@/shared/ui";
import type { TextShortcut, TextShortcutInput } from "./model";

const TRIGGER_MAX = 200;

export interface TextShortcutDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  shortcut?: TextShortcut | null;
  /** The other shortcuts, whose triggers a new one may not take. */
  existing: readonly TextShortcut[];
  onSubmit(input: TextShortcutInput): Promise<unknown> | void;
}

export const splitAliases = (text: string) =>
  text
    .split(/[,;\n]/)
    .map((alias) => alias.trim())
    .filter((alias) => alias !== "");

interface Errors {
  name?: string;
  content?: string;
}

export function validateShortcut(name: string, content: string, existing: readonly TextShortcut[], ownId: string | null): Errors {
  const errors: Errors = {};
  const trigger = name.trim().toLowerCase();
  if (trigger === "") errors.name = "Le déclencheur est requis.";
  else if (existing.some((other) => other.id !== ownId && other.name.trim().toLowerCase() === trigger))
    errors.name = "Ce déclencheur existe déjà.";
  if (content.trim() === "") errors.content = "Le texte de remplacement est requis.";
  return errors;
}

export function TextShortcutDialog(props: TextShortcutDialogProps) {
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      {props.open ? <ShortcutForm key={props.shortcut?.id ?? "new"} {...props} /> : null}
    </Dialog>
  );
}

function ShortcutForm({ onOpenChange, shortcut, existing, onSubmit }: TextShortcutDialogProps) {
  const [name, setName] = useState(shortcut?.name ?? "");
  const [aliases, setAliases] = useState((shortcut?.aliases ?? []).join(", "));
  const [content, setContent] = useState(shortcut?.content ?? "");
  const [tried, setTried] = useState(false);
  const { saving, save } = useSaveAndClose(onSubmit, onOpenChange);
  const errors = tried ? validateShortcut(name, content, existing, shortcut?.id ?? null) : {};

  const submit = () => {
    setTried(true);
    const found = validateShortcut(name, content, existing, shortcut?.id ?? null);
    if (found.name || found.content) return;
    void save({ name: name.trim(), aliases: splitAliases(aliases), content });
  };

  return (
    <EditDialogContent
      title={shortcut ? "Modifier le raccourci" : "Nouveau raccourci"}
      className="max-w-xl"
      saveDisabled={saving}
      onSave={submit}
      onCancel={() => onOpenChange(false)}
    >
      <FieldRow label="Déclencheur" htmlFor="shortcut-name" error={errors.name}>
        <Input
          id="shortcut-name"
          value={name}
          maxLength={TRIGGER_MAX}
          placeholder="Ex. examen neurologique normal"
          onChange={(e) => setName(e.target.value)}
        />
      </FieldRow>
      <FieldRow
        label="Autres déclencheurs (optionnel)"
        htmlFor="shortcut-aliases"
        hint="Formulations alternatives reconnues par la dictée intelligente."
      >
        <Input
          id="shortcut-aliases"
          value={aliases}
          placeholder="Séparés par des virgules : neuro ok, exam neuro"
          onChange={(e) => setAliases(e.target.value)}
        />
      </FieldRow>
      <FieldRow label="Texte de remplacement" htmlFor="shortcut-content" error={errors.content}>
        <Textarea
          id="shortcut-content"
          rows={8}
          placeholder="Patient conscient, orienté. Pas de déficit sensitivo-moteur…"
          value={content}
          onChange={(e) => setContent(e.target.value)}
        />
      </FieldRow>
    </EditDialogContent>
  );
}
