import { useState } from "react";
import { MicOrb, ModeSwitch } from "@/features/dictation";
import { Icon, mergeClasses } from "@/shared/ui";
import type { HomeDictation } from "./home-workspace-page";
import { HomeHistorySection } from "./home-history-section";
import { RenderPreview } from "./render-preview";
import { HISTORY_SECTION_TEXTS, MOBILE_PREVIEW_OUTPUT, RENDER_PREVIEW, homeOrbLabel, recordModeFor, type WorkspaceTabId } from "./texts";
import { WorkspaceTabs, workspacePanelId } from "./workspace-tabs";

export interface MobileHomeWorkspaceProps {
  home: HomeDictation;
  tabs: readonly WorkspaceTabId[];
  tab: WorkspaceTabId;
  onSelectTab: (id: WorkspaceTabId) => void;
}

/** The home page on a phone: the orb, and the latest dictations in a drawer. */
export function MobileHomeWorkspace({ home, tabs, tab, onSelectTab }: MobileHomeWorkspaceProps) {
  const [historyOpen, setHistoryOpen] = useState(false);
  const texts = HISTORY_SECTION_TEXTS[home.mode];
  const assistant = home.mode === "assistant";
  return (
    <div data-testid="tolvek-home-workspace" className="flex h-full flex-col gap-3 p-4">
      <WorkspaceTabs compact tabs={tabs} selected={tab} onSelect={onSelectTab} />
      <div
        id={workspacePanelId("dictation")}
        role="tabpanel"
        data-testid="dictation-commands"
        className={mergeClasses("flex flex-col items-center gap-3", historyOpen ? "justify-start" : "flex-1 justify-center")}
      >
        <ModeSwitch compact mode={home.mode} onSwitch={home.switchMode} locked={home.sessionOpen} />
        {assistant && !historyOpen ? (
          <RenderPreview className="w-full py-1.5" input={RENDER_PREVIEW.assistant.input} caption={RENDER_PREVIEW.assistant.caption} output={MOBILE_PREVIEW_OUTPUT} />
        ) : null}
        <MicOrb
          state="idle"
          size={historyOpen ? "sm" : "lg"}
          tone={assistant ? "assistant" : "default"}
          onClick={home.startDictation}
          disabled={home.controlsDisabled}
          ariaLabel={homeOrbLabel("idle", home.controlsDisabled)}
        />
        {historyOpen ? null : (
          <div className="text-center">
            <p className="text-sm font-medium">Prêt à dicter</p>
            <p className="text-xs text-muted-foreground">Touchez l’orb pour créer un document</p>
          </div>
        )}
        <button
          type="button"
          data-testid="history-toggle"
          onClick={() => setHistoryOpen((open) => !open)}
          className="flex items-center gap-2 rounded-full border border-border px-3 py-1.5 text-sm"
        >
          {historyOpen ? (
            "Fermer"
          ) : (
            <>
              <Icon icon="fa-solid fa-clock-rotate-left" />
              Historique
            </>
          )}
        </button>
      </div>
      {historyOpen ? (
        <aside data-testid="activity-drawer" aria-label="Activité récente" className="min-h-0 flex-1 overflow-y-auto">
          <HomeHistorySection mode={recordModeFor(home.mode)} title={texts.title} emptyMessage={texts.empty} />
        </aside>
      ) : null}
    </div>
  );
}
