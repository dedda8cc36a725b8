import { useState } from "react";
import { copyRichText } from "@/features/history";
import { Button, Dialog, EditDialogContent, FieldRow, Input, Label, Textarea, toast, useSaveAndClose } from "@/shared/ui";
import {
  DEFAULT_TEMPLATE_DOCUMENT_TYPE,
  TEMPLATE_DOCUMENT_TYPES,
  documentTypeLabel,
  type TemplateInput,
  type TemplateRecord,
} from "./model";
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

const orNull = (value: string) => (value.trim() === "" ? null : value.trim());

export function TemplateDialog({ open, onOpenChange, template, onSubmit }: TemplateDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      {open ? (
        <TemplateForm key={template?.id ?? "new"} template={template ?? null} onOpenChange={onOpenChange} onSubmit={onSubmit} />
      ) : null}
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
  const { saving, save } = useSaveAndClose(onSubmit, onOpenChange);
  const types = TEMPLATE_DOCUMENT_TYPES.some((type) => type.value === documentType)
    ? TEMPLATE_DOCUMENT_TYPES
    : [...TEMPLATE_DOCUMENT_TYPES, { value: documentType, label: documentTypeLabel(documentType) }];
  const canSave = name.trim() !== "" && plain.trim() !== "" && !saving;

  const submit = () => {
    if (!canSave) return;
    void save({ name: name.trim(), documentType, description: orNull(context), content: html, aiInstructions: orNull(instructions) });
  };

  const copyOutline = () =>
    copyRichText({ html, text: plain }).then(
      () => toast({ title: "Copié", description: "Modèle copié (mise en forme conservée)" }),
      () => toast({ title: "Erreur", description: "Copie impossible", variant: "destructive" }),
    );

  return (
    <EditDialogContent
      title={template ? "Modifier le modèle" : "Nouveau modèle"}
      className="max-h-[90vh] max-w-2xl overflow-y-auto"
      saveDisabled={!canSave}
      onSave={submit}
      onCancel={() => onOpenChange(false)}
    >
      <FieldRow label="Nom" htmlFor="template-name">
        <Input
          id="template-name"
          value={name}
          maxLength={TEMPLATE_NAME_MAX}
          placeholder="Ex. Consultation standard"
          onChange={(e) => setName(e.target.value)}
        />
      </FieldRow>
      <FieldRow label="Type de document" htmlFor="template-type">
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
      </FieldRow>
      <FieldRow
        label="Contexte (agent IA)"
        htmlFor="template-context"
        hint="Utilisé par l’Assistant de consultation pour choisir / appliquer le modèle."
      >
        <Textarea
          id="template-context"
          rows={2}
          maxLength={CONTEXT_MAX}
          placeholder="Expliquez à l’agent IA quand il doit se servir de ce modèle"
          value={context}
          onChange={(e) => setContext(e.target.value)}
        />
      </FieldRow>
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
      <FieldRow label="Instructions IA (optionnel)" htmlFor="template-instructions">
        <Textarea
          id="template-instructions"
          rows={3}
          maxLength={INSTRUCTIONS_MAX}
          placeholder="Ex. Toujours conserver tous les antécédents. Terminer par une conclusion."
          value={instructions}
          onChange={(e) => setInstructions(e.target.value)}
        />
      </FieldRow>
    </EditDialogContent>
  );
}
