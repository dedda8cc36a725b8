import { useState } from "react";
import { Icon, mergeClasses } from "@/shared/ui";
import {
  SETTINGS_GROUPS,
  defaultPaneFor,
  findPane,
  groupLabel,
  groupSummary,
  panesInGroup,
  type SettingsGroupId,
  type SettingsPaneId,
  type SettingsSurface,
} from "./panes";
import { SettingsPaneContent, type OpenAuth } from "./settings-pane-content";

export interface SettingsPanelProps {
  surface: SettingsSurface;
  onClose?: () => void;
  onOpenAuth?: OpenAuth;
  className?: string;
}

function initialExpanded(surface: SettingsSurface): Set<SettingsGroupId> {
  return new Set([findPane(surface, defaultPaneFor(surface))?.group ?? "general"]);
}

interface PanelState {
  surface: SettingsSurface;
  active: SettingsPaneId;
  expanded: Set<SettingsGroupId>;
}

function panelStateFor(surface: SettingsSurface): PanelState {
  return { surface, active: defaultPaneFor(surface), expanded: initialExpanded(surface) };
}

export function SettingsPanel({ surface, onClose, onOpenAuth, className }: SettingsPanelProps) {
  const [state, setState] = useState<PanelState>(() => panelStateFor(surface));
  // A change of surface starts the panel over, as a fresh mount would.
  const current = state.surface === surface ? state : panelStateFor(surface);
  if (current !== state) setState(current);

  const shown = findPane(surface, current.active) ?? findPane(surface, defaultPaneFor(surface));

  const choosePane = (id: SettingsPaneId, group: SettingsGroupId) =>
    setState({ ...current, active: id, expanded: new Set(current.expanded).add(group) });
  const toggleGroup = (group: SettingsGroupId) => {
    const expanded = new Set(current.expanded);
    if (expanded.has(group)) expanded.delete(group);
    else expanded.add(group);
    setState({ ...current, expanded });
  };

  return (
    <div className={mergeClasses("flex h-full min-h-0 w-full overflow-hidden", className)}>
      <nav
        aria-label="Groupes de réglages"
        data-testid="settings-nav"
        className="flex w-[220px] shrink-0 flex-col gap-1 overflow-y-auto border-r border-border bg-muted/40 p-3"
      >
        <h2 className="px-2 pb-2 pt-1 text-base font-semibold">Paramètres</h2>
        {SETTINGS_GROUPS.map((group) => {
          const panes = panesInGroup(surface, group.id);
          if (panes.length === 0) return null;
          const open = current.expanded.has(group.id);
          return (
            <div key={group.id} className="grid gap-0.5">
              <button
                type="button"
                data-testid={`settings-group-${group.id}`}
                aria-expanded={open}
                onClick={() => toggleGroup(group.id)}
                className="flex min-h-9 items-center gap-2 rounded-lg px-2 text-left text-sm font-semibold hover:bg-muted"
              >
                <Icon icon={group.icon} className="text-muted-foreground" />
                <span className="flex-1">{group.label}</span>
                <Icon icon={open ? "chevron-down" : "chevron-right"} className="text-xs text-muted-foreground" />
              </button>
              {open ? (
                panes.map((pane) => {
                  const active = shown?.id === pane.id;
                  return (
                    <button
                      key={pane.id}
                      type="button"
                      data-testid={`settings-pane-${pane.id}`}
                      aria-current={active ? "page" : undefined}
                      onClick={() => choosePane(pane.id, pane.group)}
                      className={mergeClasses(
                        "flex min-h-9 items-center gap-2 rounded-lg py-1.5 pl-8 pr-2 text-left text-sm",
                        active ? "bg-primary/10 font-medium text-primary" : "hover:bg-muted",
                      )}
                    >
                      {pane.label}
                    </button>
                  );
                })
              ) : (
                <p className="truncate px-2 pb-1 pl-8 text-xs text-muted-foreground">{groupSummary(surface, group.id)}</p>
              )}
            </div>
          );
        })}
        {surface === "web" ? (
          <p className="mt-auto px-2 pt-4 text-xs text-muted-foreground">Overlay, Dock et mises à jour : application desktop.</p>
        ) : null}
      </nav>
      {shown ? (
        <section className="flex min-w-0 flex-1 flex-col">
          <header className="sticky top-0 z-10 flex items-center justify-between gap-3 border-b border-border bg-card px-6 py-3">
            <div className="min-w-0">
              <h3 className="truncate text-lg font-semibold">{shown.label}</h3>
              <p className="truncate text-xs text-muted-foreground">{[groupLabel(shown.group), shown.label].join(" · ")}</p>
            </div>
            <button
              type="button"
              aria-label="Fermer les paramètres"
              onClick={onClose}
              className="inline-flex h-11 w-11 items-center justify-center rounded-lg hover:bg-muted"
            >
              <Icon icon="xmark" />
            </button>
          </header>
          <div className="min-h-0 flex-1 overflow-y-auto px-6 py-4">
            <SettingsPaneContent pane={shown} surface={surface} onClose={onClose} onOpenAuth={onOpenAuth} />
          </div>
        </section>
      ) : null}
    </div>
  );
}
