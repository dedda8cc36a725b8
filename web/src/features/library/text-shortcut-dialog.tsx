import { useState } from "react";
import { Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle, Input, Label } from "@/shared/ui";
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
  else if (existing.some((other) => other.id !== ownId && other.name.trim().toLowerCase() === trigger)) errors.name = "Ce déclencheur existe déjà.";
  if (content.trim() === "") errors.content = "Le texte de remplacement est requis.";
  return errors;
}

const textareaClass =
  "w-full rounded-lg border border-input bg-card px-3 py-2 text-sm placeholder:text-muted-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring";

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
  const [saving, setSaving] = useState(false);
  const errors = tried ? validateShortcut(name, content, existing, shortcut?.id ?? null) : {};

  const submit = async () => {
    setTried(true);
    const found = validateShortcut(name, content, existing, shortcut?.id ?? null);
    if (found.name || found.content) return;
    setSaving(true);
    try {
      await onSubmit({ name: name.trim(), aliases: splitAliases(aliases), content });
      onOpenChange(false);
    } catch {
      // The page shows the failure; what was typed stays.
    } finally {
      setSaving(false);
    }
  };

  return (
    <DialogContent className="max-w-xl">
      <DialogHeader>
        <DialogTitle>{shortcut ? "Modifier le raccourci" : "Nouveau raccourci"}</DialogTitle>
      </DialogHeader>
      <div className="space-y-4">
        <div className="space-y-1">
          <Label htmlFor="shortcut-name">Déclencheur</Label>
          <Input id="shortcut-name" value={name} maxLength={TRIGGER_MAX} placeholder="Ex. examen neurologique normal" onChange={(e) => setName(e.target.value)} />
          {errors.name ? <p className="text-xs text-destructive">{errors.name}</p> : null}
        </div>
        <div className="space-y-1">
          <Label htmlFor="shortcut-aliases">Autres déclencheurs (optionnel)</Label>
          <Input id="shortcut-aliases" value={aliases} placeholder="Séparés par des virgules : neuro ok, exam neuro" onChange={(e) => setAliases(e.target.value)} />
          <p className="text-xs text-muted-foreground">Formulations alternatives reconnues par la dictée intelligente.</p>
        </div>
        <div className="space-y-1">
          <Label htmlFor="shortcut-content">Texte de remplacement</Label>
          <textarea
            id="shortcut-content"
            rows={8}
            className={textareaClass}
            placeholder="Patient conscient, orienté. Pas de déficit sensitivo-moteur…"
            value={content}
            onChange={(e) => setContent(e.target.value)}
          />
          {errors.content ? <p className="text-xs text-destructive">{errors.content}</p> : null}
        </div>
      </div>
      <DialogFooter>
        <Button variant="outline" onClick={() => onOpenChange(false)}>
          Annuler
        </Button>
        <Button disabled={saving} onClick={() => void submit()}>
          Enregistrer
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}
