import { Suspense, useCallback, useMemo, useState } from "react";
import { Outlet, useLocation, useNavigate } from "react-router";
import { isMobileBrowser } from "@/shared/session";
import { useMediaQuery } from "@/shared/lib";
import { mergeClasses } from "@/shared/ui";
import { OccupancyStealDialog } from "@/features/dictation";
import { FeedbackButton, FeedbackDialog } from "@/features/feedback";
import { OnboardingRemainingCard } from "@/features/onboarding";
import { UpdatePromptDialog, useStartupUpdateCheck } from "@/features/updates";
import { useDesktopSystemSync } from "../hooks/use-desktop-system-sync";
import { useMicrophonePermission } from "../hooks/use-microphone-permission";
import { useScreenWakeLock } from "../hooks/use-screen-wake-lock";
import { useTrayQuit, useTrayToggleRecording } from "../hooks/use-tray-toggle";
import { useSendUnsentDocumentTexts } from "../hooks/use-unsent-documents";
import { DesktopRemoteHost } from "../wiring/remote-control";
import { useAmbientDeliveryBridge, useAmbientWidgetSync } from "./ambient-widget-hooks";
import { isDetailPath } from "../nav";
import { AwaitingTranscriptLoader, awaitingLoaderLabel, shouldShowAwaitingLoader } from "./awaiting-transcript-loader";
import { GuardedDialogs } from "./guarded-dialogs";
import { DesktopHeader, MobileHeader, MobileTabBar } from "./headers";
import type { LayoutOutletContext } from "./layout-context";
import {
  useLayoutAmbient,
  useLayoutCreateDocument,
  useLayoutDictationActions,
  useLayoutDictationView,
  useLayoutHubAuth,
  useLayoutPresence,
} from "./layout-feeds";
import { useInputBindings, useLayoutPushToTalk } from "./use-input-bindings";
import { MicPermissionBanner } from "./mic-permission-banner";
import { PresenceBar } from "./presence-bar";
import { SettingsDialog } from "./settings-dialog";
import { Sidebar } from "./sidebar";
import { ViewTransition } from "./view-transition";

const NARROW_QUERY = "(max-width: 767px)";

// The parts of the layout that follow the dictation's status read it
// themselves, so that a start or a stop redraws them alone and not the
// whole layout: the page's own work at a stop delays the last words and the
// stop on their way to the server.

/** The loader over the page while a transcript is computed and nothing of it shows yet. */
function DictationAwaitingLoader() {
  const dictation = useLayoutDictationView();
  return shouldShowAwaitingLoader(dictation) ? <AwaitingTranscriptLoader label={awaitingLoaderLabel(dictation.stage)} /> : null;
}

/** Keeps the screen on while a dictation or the consultation listens. */
function ListeningWakeLock({ ambientListening }: { ambientListening: boolean }) {
  const dictating = useLayoutDictationView().status === "recording";
  useScreenWakeLock(ambientListening || dictating);
  return null;
}

export function AppLayout() {
  const narrow = useMediaQuery(NARROW_QUERY);
  const location = useLocation();
  const navigate = useNavigate();
  const { startHubFlow } = useLayoutHubAuth();
  const mobile = isMobileBrowser();
  const [settingsOpen, setSettingsOpen] = useState(false);

  // Application-wide hooks mount here exactly once, in this order: the data
  // events socket, machine registration and remote-control consumer; the
  // in-app start navigator (reset on unmount); account and caret presence.

  const { toggle, switchMode, stop, start, pushToTalkDown, pushToTalkUp } = useLayoutDictationActions();
  const unifiedPushToTalk = useLayoutPushToTalk(start, stop);
  const ambient = useLayoutAmbient();

  const openAuth = useCallback(() => startHubFlow("register"), [startHubFlow]);
  const openLogin = useCallback(() => startHubFlow("login"), [startHubFlow]);
  const openSettings = useCallback(() => {
    if (isMobileBrowser()) navigate("/settings");
    else setSettingsOpen(true);
  }, [navigate]);
  const ambientToggle = ambient.toggle;
  const context = useMemo<LayoutOutletContext>(
    () => ({
      toggle,
      switchMode,
      stop,
      start,
      pushToTalkDown,
      pushToTalkUp,
      unifiedPushToTalk,
      openAuth,
      openLogin,
      openSettings,
      ambient: { toggle: ambientToggle },
    }),
    [toggle, switchMode, stop, start, pushToTalkDown, pushToTalkUp, unifiedPushToTalk, openAuth, openLogin, openSettings, ambientToggle],
  );

  useInputBindings(context);

  const microphone = useMicrophonePermission(mobile);

  useDesktopSystemSync();
  useStartupUpdateCheck();
  useAmbientWidgetSync();
  useAmbientDeliveryBridge();

  useTrayToggleRecording(context.toggle);
  useTrayQuit();
  useSendUnsentDocumentTexts();

  const presence = useLayoutPresence();
  const createDocument = useLayoutCreateDocument();

  const detail = isDetailPath(location.pathname);
  const page = (
    <main className="relative min-h-0 flex-1 overflow-y-auto">
      <ViewTransition routeKey={location.pathname}>
        {/* A page still loading leaves the frame as it is. */}
        <Suspense fallback={null}>
          <Outlet context={context} />
        </Suspense>
      </ViewTransition>
      <DictationAwaitingLoader />
      {/* The desktop pairing dialog of the phone remote mounts here. */}
      <OccupancyStealDialog />
      <DesktopRemoteHost />
    </main>
  );

  return (
    <>
      <ListeningWakeLock ambientListening={ambient.status === "listening"} />
      <div
        data-testid="app-layout"
        className={mergeClasses("flex h-dvh overflow-hidden bg-background", mobile ? "flex-col" : "flex-row gap-3 p-3")}
      >
        {mobile ? (
          <>
            {detail ? null : <MobileHeader onCreateDocument={createDocument} />}
            <PresenceBar presence={presence} mobile />
            <MicPermissionBanner state={microphone.state} onRequest={microphone.request} />
            {page}
            {detail ? null : <MobileTabBar />}
          </>
        ) : (
          <>
            <Sidebar collapsed={narrow} settingsOpen={settingsOpen} onOpenSettings={openSettings} onStartAuth={startHubFlow} />
            <div
              data-testid="page-column"
              className="flex min-w-0 flex-1 flex-col overflow-hidden rounded-2xl border border-border bg-card"
            >
              <DesktopHeader onCreateDocument={createDocument} />
              <PresenceBar presence={presence} mobile={false} />
              {page}
            </div>
          </>
        )}
      </div>
      {mobile ? null : <SettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} onStartAuth={startHubFlow} />}
      <FeedbackButton />
      <FeedbackDialog />
      <UpdatePromptDialog />
      <OnboardingRemainingCard />
      <GuardedDialogs />
    </>
  );
}
