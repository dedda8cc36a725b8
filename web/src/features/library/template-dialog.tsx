import { useState } from "react";
import { copyRichText } from "@/features/history";
import { Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle, Input, Label, toast } from "@/shared/ui";
import { DEFAULT_TEMPLATE_DOCUMENT_TYPE, TEMPLATE_DOCUMENT_TYPES, documentTypeLabel, type TemplateInput, type TemplateRecord } from "./model";
import { TemplateEditor } from "./template-editor";
import { outlineHtml, outlinePlainText } from "./text";

export const TEMPLATE_NAME_MAX = 200;
const CONTEXT_MAX = 1000;
const INSTRUCTIONS_MAX = 5000;
const OUTLINE_PLACEHOLDER = "Motif :\n\nAntécédents :\n\nExamen clinique :\n\nConclusion :";

export interface TemplateDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The template to edit; none for a new one. */
  template?: TemplateRecord | null;
  onSubmit(input: TemplateInput): Promise<unknown> | void;
}

const textareaClass =
  "w-full rounded-lg border border-input bg-card px-3 py-2 text-sm placeholder:text-muted-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring";

const orNull = (value: string) => (value.trim() === "" ? null : value.trim());

export function TemplateDialog({ open, onOpenChange, template, onSubmit }: TemplateDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      {open ? <TemplateForm key={template?.id ?? "new"} template={template ?? null} onOpenChange={onOpenChange} onSubmit={onSubmit} /> : null}
    </Dialog>
  );
}

function TemplateForm({ template, onOpenChange, onSubmit }: Omit<TemplateDialogProps, "open">) {
  const [name, setName] = useState(template?.name ?? "");
  const [documentType, setDocumentType] = useState(template?.documentType ?? DEFAULT_TEMPLATE_DOCUMENT_TYPE);
  const [context, setContext] = useState(template?.description ?? "");
  const [instructions, setInstructions] = useState(template?.aiInstructions ?? "");
  const [html, setHtml] = useState(() => outlineHtml(template?.content ?? ""));
  const [plain, setPlain] = useState(() => outlinePlainText(template?.content ?? ""));
  const [saving, setSaving] = useState(false);
  const types = TEMPLATE_DOCUMENT_TYPES.some((type) => type.value === documentType)
    ? TEMPLATE_DOCUMENT_TYPES
    : [...TEMPLATE_DOCUMENT_TYPES, { value: documentType, label: documentTypeLabel(documentType) }];
  const canSave = name.trim() !== "" && plain.trim() !== "" && !saving;

  const submit = async () => {
    if (!canSave) return;
    setSaving(true);
    try {
      await onSubmit({ name: name.trim(), documentType, description: orNull(context), content: html, aiInstructions: orNull(instructions) });
      onOpenChange(false);
    } catch {
      // The page shows the failure; the dialog stays open with what was typed.
    } finally {
      setSaving(false);
    }
  };

  const copyOutline = () =>
    copyRichText({ html, text: plain }).then(
      () => toast({ title: "Copié", description: "Modèle copié (mise en forme conservée)" }),
      () => toast({ title: "Erreur", description: "Copie impossible", variant: "destructive" }),
    );

  return (
    <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
      <DialogHeader>
        <DialogTitle>{template ? "Modifier le modèle" : "Nouveau modèle"}</DialogTitle>
      </DialogHeader>
      <div className="space-y-4">
        <div className="space-y-1">
          <Label htmlFor="template-name">Nom</Label>
          <Input id="template-name" value={name} maxLength={TEMPLATE_NAME_MAX} placeholder="Ex. Consultation standard" onChange={(e) => setName(e.target.value)} />
        </div>
        <div className="space-y-1">
          <Label htmlFor="template-type">Type de document</Label>
          <select
            id="template-type"
            className="h-10 w-full rounded-lg border border-input bg-card px-3 text-sm"
            value={documentType}
            disabled={template !== null}
            onChange={(e) => setDocumentType(e.target.value)}
          >
            {types.map((type) => (
              <option key={type.value} value={type.value}>
                {type.label}
              </option>
            ))}
          </select>
        </div>
        <div className="space-y-1">
          <Label htmlFor="template-context">Contexte (agent IA)</Label>
          <textarea
            id="template-context"
            rows={2}
            maxLength={CONTEXT_MAX}
            className={textareaClass}
            placeholder="Expliquez à l’agent IA quand il doit se servir de ce modèle"
            value={context}
            onChange={(e) => setContext(e.target.value)}
          />
          <p className="text-xs text-muted-foreground">Utilisé par l’Assistant de consultation pour choisir / appliquer le modèle.</p>
        </div>
        <div className="space-y-1">
          <div className="flex items-center justify-between">
            <Label>Contenu (trame)</Label>
            <Button variant="ghost" size="sm" onClick={() => void copyOutline()} disabled={plain.trim() === ""}>
              Copier
            </Button>
          </div>
          <TemplateEditor
            initialHtml={html}
            placeholder={OUTLINE_PLACEHOLDER}
            onChange={(nextHtml, nextPlain) => {
              setHtml(nextHtml);
              setPlain(nextPlain);
            }}
          />
        </div>
        <div className="space-y-1">
          <Label htmlFor="template-instructions">Instructions IA (optionnel)</Label>
          <textarea
            id="template-instructions"
            rows={3}
            maxLength={INSTRUCTIONS_MAX}
            className={textareaClass}
            placeholder="Ex. Toujours conserver tous les antécédents. Terminer par une conclusion."
            value={instructions}
            onChange={(e) => setInstructions(e.target.value)}
          />
        </div>
      </div>
      <DialogFooter>
        <Button variant="outline" onClick={() => onOpenChange(false)}>
          Annuler
        </Button>
        <Button disabled={!canSave} onClick={() => void submit()}>
          Enregistrer
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}
