import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { useStore } from "zustand";
import {
  MicOrb,
  dictationSessionStore,
  dictationStatusStore,
  useInAppControlsDisabled,
  useAmbientConsultation,
  useOrbState,
  useStartInAppSession,
  type AmbientConsultationView,
  type AmbientStatus,
} from "@/features/dictation";
import { usePageLayoutActions, useOpenDocumentAfterMobileDictation } from "@/features/documents";
import { historyLinkFor } from "@/features/history";
import { useAudioInputDevices } from "@/features/recognition";
import { settingsStore } from "@/features/settings";
import { isMobileBrowser } from "@/shared/session";
import { Button } from "@/shared/ui";
import { useFloatingOrb } from "./floating-orb";
import { useHeroCollapse } from "./hero-collapse";
import { HomeConsultationPanel } from "./home-consultation-panel";
import { HomeDictationHero } from "./home-dictation-hero";
import { HomeHistorySection } from "./home-history-section";
import { HomeStatusLine } from "./home-status-line";
import { LiveDictationStage } from "./live-dictation-stage";
import { MobileHomeWorkspace } from "./mobile-home-workspace";
import { HISTORY_SECTION_TEXTS, homeOrbLabel, recordModeFor, sessionBannerText, type WorkspaceTabId } from "./texts";
import { WorkspaceTabs, workspacePanelId } from "./workspace-tabs";
import "./workspace.css";

const TABS: readonly WorkspaceTabId[] = ["dictation", "consultation"];
const RUNNING_AMBIENT: readonly AmbientStatus[] = ["listening", "generating", "success", "error"];

/**
 * Showing the dictation tab while nothing records or processes ends the open
 * session, so the next press starts a new document.
 */
function endIdleSession() {
  const { status } = dictationStatusStore.getState();
  if (status === "recording" || status === "processing") return;
  dictationSessionStore.getState().endSession();
  dictationStatusStore.getState().clearTranscript();
}

/** What both layouts of the home page share: the mode, the session, the orb and its start. */
export function useHomeDictation() {
  const layout = usePageLayoutActions();
  const mode = useStore(settingsStore, (state) => state.mode);
  const shortcuts = useStore(settingsStore, (state) => state.shortcuts);
  const recordId = useStore(dictationSessionStore, (state) => state.recordId);
  const sessionMode = useStore(dictationSessionStore, (state) => state.mode);
  const partialTranscript = useStore(dictationStatusStore, (state) => state.partialTranscript);
  const { orbState, level } = useOrbState();
  const controlsDisabled = useInAppControlsDisabled();
  const { start } = useStartInAppSession();

  const startDictation = useCallback(() => {
    if (controlsDisabled) return;
    void start(mode === "assistant" ? "assistant" : "dictation");
  }, [controlsDisabled, mode, start]);

  const onOrbClick = useCallback(() => {
    if (orbState === "recording") layout.stop?.();
    else if (orbState === "idle") startDictation();
  }, [layout, orbState, startDictation]);

  // The session's document is opened as it is: opening never starts a recording.
  const navigate = useNavigate();
  const openSessionDocument = useCallback(() => {
    if (recordId === null) return;
    const documentId = historyLinkFor(recordId)?.documentId;
    void navigate(documentId ? `/documents/${encodeURIComponent(documentId)}` : `/history/${encodeURIComponent(recordId)}`);
  }, [navigate, recordId]);

  const switchMode = useCallback(() => (layout.switchMode ? layout.switchMode() : settingsStore.getState().toggleMode()), [layout]);

  const startConsultation = useCallback(() => void start("consultation"), [start]);

  return {
    mode,
    shortcuts,
    startConsultation,
    sessionOpen: recordId !== null,
    sessionMode,
    partialTranscript,
    orbState,
    level,
    controlsDisabled,
    startDictation,
    openSessionDocument,
    onOrbClick,
    switchMode,
  };
}

export type HomeDictation = ReturnType<typeof useHomeDictation>;

export function HomeWorkspacePage() {
  const mobile = isMobileBrowser();
  const [tab, setTab] = useState<WorkspaceTabId>("dictation");
  const home = useHomeDictation();
  const consultation = useAmbientConsultation();
  // Starting from the home page opens the consultation's document, where it runs.
  const ambient = useMemo<AmbientConsultationView>(
    () => ({ ...consultation, start: home.startConsultation }),
    [consultation, home.startConsultation],
  );
  useAudioInputDevices();
  useOpenDocumentAfterMobileDictation();

  useEffect(() => {
    if (tab === "dictation") endIdleSession();
  }, [tab, mobile]);

  const status = ambient.status;
  useEffect(() => {
    if (RUNNING_AMBIENT.includes(status)) setTab("consultation");
  }, [status]);

  if (mobile) return <MobileHomeWorkspace home={home} ambient={ambient} tabs={TABS} tab={tab} onSelectTab={setTab} />;
  return (
    <div data-testid="tolvek-home-workspace" className="flex h-full flex-col">
      <div className="px-6 pt-4">
        <WorkspaceTabs tabs={TABS} selected={tab} onSelect={setTab} />
      </div>
      {tab === "dictation" ? (
        <div id={workspacePanelId("dictation")} role="tabpanel" aria-labelledby="workspace-tab-dictation" className="min-h-0 flex-1">
          <DictationStage home={home} />
        </div>
      ) : (
        <div
          id={workspacePanelId("consultation")}
          role="tabpanel"
          aria-labelledby="workspace-tab-consultation"
          className="min-h-0 flex-1 overflow-y-auto"
        >
          <HomeConsultationPanel ambient={ambient} onDictate={home.startDictation} dictating={home.orbState !== "idle"} />
        </div>
      )}
    </div>
  );
}

function DictationStage({ home }: { home: HomeDictation }) {
  const live = home.orbState !== "idle";
  const stageRef = useRef<HTMLDivElement>(null);
  const holderRef = useRef<HTMLDivElement>(null);
  const homeSlotRef = useRef<HTMLDivElement>(null);
  const liveSlotRef = useRef<HTMLDivElement>(null);
  const heroRef = useRef<HTMLDivElement>(null);
  const scrollerRef = useRef<HTMLDivElement>(null);
  const refs = useRef({ stage: stageRef, holder: holderRef, home: homeSlotRef, live: liveSlotRef }).current;
  const recentre = useFloatingOrb(refs, live, `${home.mode}:${home.sessionOpen}`);
  useHeroCollapse(scrollerRef, heroRef, !live, recentre);
  const texts = HISTORY_SECTION_TEXTS[home.mode];

  const newDictation = () => {
    dictationSessionStore.getState().endSession();
    dictationStatusStore.getState().clearTranscript();
  };

  return (
    <div ref={stageRef} className="relative h-full">
      <div aria-hidden={live} className={live ? "pointer-events-none h-full opacity-0" : "h-full"} data-testid="home-screen">
        <div ref={scrollerRef} data-testid="home-history-scroll" className="h-full overflow-y-auto px-6 pb-6">
          <HomeDictationHero
            mode={home.mode}
            locked={home.sessionOpen}
            onSwitchMode={home.switchMode}
            switchModeShortcut={home.shortcuts.switchMode}
            pushToTalkShortcut={home.shortcuts.pushToTalk}
            heroRef={heroRef}
            orbSlotRef={homeSlotRef}
          />
          <HomeStatusLine pushToTalkShortcut={home.shortcuts.pushToTalk} />
          {home.sessionOpen ? (
            <div
              data-testid="session-open-banner"
              className="mb-3 flex flex-wrap items-center gap-2 rounded-xl border border-border bg-muted/50 p-3 text-sm"
            >
              <p className="mr-auto">{sessionBannerText(home.sessionMode)}</p>
              <Button size="sm" variant="outline" data-testid="session-open-document-button" onClick={home.openSessionDocument}>
                Ouvrir le document
              </Button>
              <Button size="sm" variant="ghost" data-testid="session-new-dictation-button" onClick={newDictation}>
                Nouvelle dictée
              </Button>
            </div>
          ) : null}
          <HomeHistorySection mode={recordModeFor(home.mode)} title={texts.title} emptyMessage={texts.empty} />
        </div>
      </div>
      {live ? (
        <LiveDictationStage
          className="absolute inset-0 bg-card"
          mode={home.mode}
          orbState={home.orbState}
          partialTranscript={home.partialTranscript}
          orbSlotRef={liveSlotRef}
        />
      ) : null}
      <div ref={holderRef} className="home-orb-holder" data-testid="home-orb-holder">
        <MicOrb
          size="md"
          state={home.orbState}
          level={home.level}
          tone={home.mode === "assistant" ? "assistant" : "default"}
          onClick={home.onOrbClick}
          disabled={home.controlsDisabled}
          ariaLabel={homeOrbLabel(home.orbState, home.controlsDisabled)}
        />
      </div>
    </div>
  );
}
