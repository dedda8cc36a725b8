import { mergeClasses } from "@/shared/ui";
import { WORKSPACE_TABS, type WorkspaceTabId } from "./texts";

export interface WorkspaceTabsProps {
  tabs: readonly WorkspaceTabId[];
  selected: WorkspaceTabId;
  onSelect: (id: WorkspaceTabId) => void;
  /** Titles only, side by side (the phone layout). */
  compact?: boolean;
}

export const workspacePanelId = (id: WorkspaceTabId) => `workspace-panel-${id}`;

export function WorkspaceTabs({ tabs, selected, onSelect, compact = false }: WorkspaceTabsProps) {
  return (
    <div
      role="tablist"
      aria-label="Espace de travail"
      data-testid={compact ? "workspace-tabs" : undefined}
      className={mergeClasses("flex gap-2", compact ? "rounded-full bg-muted p-1" : "border-b border-border")}
    >
      {WORKSPACE_TABS.filter((tab) => tabs.includes(tab.id)).map((tab) => (
        <button
          key={tab.id}
          type="button"
          role="tab"
          id={`workspace-tab-${tab.id}`}
          data-testid={`workspace-tab-${tab.id}`}
          aria-selected={selected === tab.id}
          aria-controls={workspacePanelId(tab.id)}
          onClick={() => onSelect(tab.id)}
          className={mergeClasses(
            "flex flex-col items-start text-left text-sm",
            compact ? "flex-1 items-center rounded-full px-3 py-1.5" : "-mb-px border-b-2 px-3 py-2",
            selected === tab.id
              ? compact
                ? "bg-card font-medium shadow-sm"
                : "border-primary font-medium"
              : compact
                ? "text-muted-foreground"
                : "border-transparent text-muted-foreground",
          )}
        >
          <span>{tab.title}</span>
          {compact ? null : <span className="text-xs font-normal text-muted-foreground">{tab.subtitle}</span>}
        </button>
      ))}
    </div>
  );
}
