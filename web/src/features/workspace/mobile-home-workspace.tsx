import { useState } from "react";
import { MicOrb, ModeSwitch, type AmbientConsultationView } from "@/features/dictation";
import { ModelSelect } from "@/features/documents";
import { Icon, mergeClasses } from "@/shared/ui";
import { AmbientStartButton, CONSULTATION_INTRO } from "./home-consultation-panel";
import type { HomeDictation } from "./home-workspace-page";
import { HomeHistorySection } from "./home-history-section";
import { RenderPreview } from "./render-preview";
import { HISTORY_SECTION_TEXTS, MOBILE_PREVIEW_OUTPUT, RENDER_PREVIEW, homeOrbLabel, recordModeFor, type WorkspaceTabId } from "./texts";
import { WorkspaceTabs, workspacePanelId } from "./workspace-tabs";

export interface MobileHomeWorkspaceProps {
  home: HomeDictation;
  ambient?: AmbientConsultationView;
  tabs: readonly WorkspaceTabId[];
  tab: WorkspaceTabId;
  onSelectTab: (id: WorkspaceTabId) => void;
}

/** The home page on a phone: the orb or the consultation's start, and the latest records in a drawer. */
export function MobileHomeWorkspace({ home, ambient, tabs, tab, onSelectTab }: MobileHomeWorkspaceProps) {
  const [historyOpen, setHistoryOpen] = useState(false);
  const consultation = tab === "consultation";
  const texts = HISTORY_SECTION_TEXTS[consultation ? "consultation" : home.mode];
  const recordMode = consultation ? "ambient_transcription" : recordModeFor(home.mode);
  const assistant = home.mode === "assistant";
  const panelClass = mergeClasses("flex flex-col items-center gap-3 text-center", historyOpen ? "justify-start" : "flex-1 justify-center");
  const toggle = (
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
  );

  return (
    <div data-testid="tolvek-home-workspace" className="flex h-full flex-col gap-3 p-4">
      <WorkspaceTabs compact tabs={tabs} selected={tab} onSelect={onSelectTab} />
      {consultation ? (
        <div id={workspacePanelId("consultation")} role="tabpanel" className={panelClass}>
          {historyOpen ? null : <p className="text-sm text-muted-foreground">{CONSULTATION_INTRO}</p>}
          <AmbientStartButton onStart={ambient?.start ?? (() => undefined)} size={historyOpen ? 56 : 96} />
          {historyOpen ? null : (
            <div>
              <p className="text-sm font-medium">Prêt à écouter</p>
              <p className="text-xs text-muted-foreground">Micro de la pièce</p>
            </div>
          )}
          {ambient ? (
            <div className="w-full max-w-xs">
              <ModelSelect
                options={ambient.modelOptions}
                value={ambient.selectedModelId ?? ""}
                onChange={(value) => ambient.setSelectedModelId(value === "" ? null : value)}
                label="Modèle"
                withAuto
                defaultSuffix=" · Défaut"
                testId="ambient-model-select"
              />
            </div>
          ) : null}
          {toggle}
        </div>
      ) : (
        <div id={workspacePanelId("dictation")} role="tabpanel" data-testid="dictation-commands" className={panelClass}>
          <ModeSwitch compact mode={home.mode} onSwitch={home.switchMode} locked={home.sessionOpen} />
          {assistant && !historyOpen ? (
            <RenderPreview
              className="w-full py-1.5"
              input={RENDER_PREVIEW.assistant.input}
              caption={RENDER_PREVIEW.assistant.caption}
              output={MOBILE_PREVIEW_OUTPUT}
            />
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
            <div>
              <p className="text-sm font-medium">Prêt à dicter</p>
              <p className="text-xs text-muted-foreground">Touchez l’orb pour créer un document</p>
            </div>
          )}
          {toggle}
        </div>
      )}
      {historyOpen ? (
        <aside data-testid="activity-drawer" aria-label="Activité récente" className="min-h-0 flex-1 overflow-y-auto">
          <HomeHistorySection mode={recordMode} title={texts.title} emptyMessage={texts.empty} />
        </aside>
      ) : null}
    </div>
  );
}
