import { useState } from "react";
import { copyRichText } from "@/features/history";
import { RecordList, RecordListEmpty, useDeletionConfirmation } from "@/shared/ui";
import { useTemplates } from "../hooks";
import { documentTypeLabel, type TemplateInput, type TemplateRecord } from "../model";
import { TEMPLATE_NAME_MAX, TemplateDialog } from "../template-dialog";
import { outlineHtml, outlinePlainText } from "../text";
import { byLocaleName, withToasts } from "./feedback";
import { LibraryPageHeader, RowAction } from "./page-parts";

export const duplicateName = (name: string) => `Copie de ${name}`.slice(0, TEMPLATE_NAME_MAX);

type Editing = { template: TemplateRecord | null } | null;

export function TemplatesPage() {
  const { templates, loading, error, reload, create, update, remove } = useTemplates();
  const [editing, setEditing] = useState<Editing>(null);
  const ignore = () => undefined;
  const deletion = useDeletionConfirmation<TemplateRecord>({
    title: "Supprimer le modèle ?",
    describe: (template) => `« ${template.name} » sera définitivement supprimé.`,
    remove: (template) =>
      withToasts(() => remove(template.id), { title: "Supprimé", description: "Modèle supprimé" }, "Suppression impossible").catch(ignore),
  });

  const save = (input: TemplateInput) => {
    const current = editing?.template;
    if (current) {
      const { documentType: _fixed, ...patch } = input;
      return withToasts(
        () => update(current.id, patch),
        { title: "Enregistré", description: "Modèle mis à jour" },
        "Enregistrement impossible",
      );
    }
    return withToasts(() => create(input), { title: "Créé", description: "Modèle créé" }, "Enregistrement impossible");
  };

  const copy = (template: TemplateRecord) =>
    withToasts(
      () => copyRichText({ html: outlineHtml(template.content), text: outlinePlainText(template.content) }),
      { title: "Copié", description: "Modèle copié (mise en forme conservée)" },
      "Copie impossible",
    ).catch(ignore);

  const duplicate = (template: TemplateRecord) =>
    withToasts(
      () =>
        create({
          name: duplicateName(template.name),
          documentType: template.documentType,
          description: template.description,
          content: template.content,
          aiInstructions: template.aiInstructions,
        }),
      { title: "Dupliqué", description: "Copie du modèle créée" },
      "Duplication impossible",
    ).catch(ignore);

  return (
    <div className="mx-auto w-full max-w-4xl space-y-6 p-6">
      <LibraryPageHeader
        title="Modèles de compte rendu"
        description="Trames réutilisées par la dictée intelligente comme base de rédaction."
        onCreate={() => setEditing({ template: null })}
      />
      <RecordList
        loading={loading}
        error={error}
        reload={reload}
        count={templates.length}
        empty={<RecordListEmpty title="Aucun modèle pour l'instant." description="Créez-en un pour l'utiliser lors de vos dictées." />}
      >
        <ul className="space-y-3">
          {[...templates].sort(byLocaleName).map((template) => (
            <li key={template.id} data-testid="template-row" className="rounded-lg border border-border bg-card p-4">
              <div className="flex items-start justify-between gap-4">
                <div className="min-w-0 space-y-1">
                  <div className="flex items-center gap-2">
                    <span className="font-medium">{template.name}</span>
                    <span className="text-xs text-muted-foreground">{documentTypeLabel(template.documentType)}</span>
                    {template.isDefault ? <span className="rounded bg-secondary px-1.5 text-xs">Défaut</span> : null}
                  </div>
                  {template.description ? (
                    <p className="text-xs text-muted-foreground" title="Contexte agent">
                      {template.description}
                    </p>
                  ) : null}
                  <p className="line-clamp-2 whitespace-pre-line text-sm text-muted-foreground">{outlinePlainText(template.content)}</p>
                </div>
                <div className="flex shrink-0 gap-1">
                  <RowAction label="Copier (mise en forme conservée)" icon="fa-solid fa-copy" onClick={() => void copy(template)} />
                  <RowAction label="Dupliquer" icon="fa-solid fa-clone" onClick={() => void duplicate(template)} />
                  <RowAction label="Modifier" icon="fa-solid fa-pen" onClick={() => setEditing({ template })} />
                  <RowAction label="Supprimer" icon="fa-solid fa-trash" onClick={() => deletion.ask(template)} />
                </div>
              </div>
            </li>
          ))}
        </ul>
      </RecordList>
      <TemplateDialog
        open={editing !== null}
        onOpenChange={(open) => !open && setEditing(null)}
        template={editing?.template}
        onSubmit={save}
      />
      {deletion.dialog}
    </div>
  );
}
