import type { ReactNode } from "react";
import { Button, Icon } from "@/shared/ui";

/** A library page's title and what it is for, with the button that creates a new item. */
export function LibraryPageHeader({ title, description, onCreate }: { title: string; description: ReactNode; onCreate(): void }) {
  return (
    <header className="flex items-start justify-between gap-4">
      <div>
        <h1 className="text-2xl font-semibold">{title}</h1>
        <p className="text-sm text-muted-foreground">{description}</p>
      </div>
      <Button onClick={onCreate}>
        <Icon icon="fa-solid fa-plus" /> Nouveau
      </Button>
    </header>
  );
}

export function RowAction({ label, icon, onClick }: { label: string; icon: string; onClick(): void }) {
  return (
    <Button variant="ghost" size="icon" title={label} aria-label={label} onClick={onClick}>
      <Icon icon={icon} />
    </Button>
  );
}
