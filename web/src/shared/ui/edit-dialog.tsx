// The dialog that creates or edits one record: its title, its field rows and
// the "Annuler" / "Enregistrer" footer, closed only once the record is saved.
import { useState, type ReactNode } from "react";
import { Button } from "./button";
import { DialogContent, DialogFooter, DialogHeader, DialogTitle } from "./dialog";
import { Label } from "./label";

export interface EditDialogContentProps {
  title: string;
  className?: string;
  saveDisabled: boolean;
  onSave(): void;
  onCancel(): void;
  /** The field rows. */
  children: ReactNode;
}

export function EditDialogContent({ title, className, saveDisabled, onSave, onCancel, children }: EditDialogContentProps) {
  return (
    <DialogContent className={className}>
      <DialogHeader>
        <DialogTitle>{title}</DialogTitle>
      </DialogHeader>
      <div className="space-y-4">{children}</div>
      <DialogFooter>
        <Button variant="outline" onClick={onCancel}>
          Annuler
        </Button>
        <Button disabled={saveDisabled} onClick={onSave}>
          Enregistrer
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}

export interface FieldRowProps {
  label: string;
  htmlFor: string;
  /** A line of help under the field. */
  hint?: string;
  /** What is wrong with the field's value. */
  error?: string;
  /** The field. */
  children: ReactNode;
}

export function FieldRow({ label, htmlFor, hint, error, children }: FieldRowProps) {
  return (
    <div className="space-y-1">
      <Label htmlFor={htmlFor}>{label}</Label>
      {children}
      {hint ? <p className="text-xs text-muted-foreground">{hint}</p> : null}
      {error ? <p className="text-xs text-destructive">{error}</p> : null}
    </div>
  );
}

/** Saving from an edit dialog: the dialog closes when `onSubmit` succeeds, and stays open with what was typed when it fails (the page tells the failure). */
export function useSaveAndClose<Input>(onSubmit: (input: Input) => Promise<unknown> | void, onOpenChange: (open: boolean) => void) {
  const [saving, setSaving] = useState(false);
  const save = async (input: Input) => {
    setSaving(true);
    try {
      await onSubmit(input);
      onOpenChange(false);
    } catch {
      // Told by the page; the dialog keeps the user's input.
    } finally {
      setSaving(false);
    }
  };
  return { saving, save };
}
