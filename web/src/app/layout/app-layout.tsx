import { useCallback, useMemo, useState } from "react";
import { Outlet, useLocation, useNavigate } from "react-router";
import { isMobileBrowser } from "@/shared/session";
import { useMediaQuery } from "@/shared/lib";
import { mergeClasses } from "@/shared/ui";
import { OccupancyStealDialog } from "@/features/dictation";
import { LocalLibraryPromoteDialog } from "@/features/library";
import { useMicrophonePermission } from "../hooks/use-microphone-permission";
import { useScreenWakeLock } from "../hooks/use-screen-wake-lock";
import { useTrayToggleRecording } from "../hooks/use-tray-toggle";
import { useAmbientDeliveryBridge, useAmbientWidgetSync } from "./ambient-widget-hooks";
import { isDetailPath } from "../nav";
import { AwaitingTranscriptLoader, awaitingLoaderLabel, shouldShowAwaitingLoader } from "./awaiting-transcript-loader";
import { DesktopHeader, MobileHeader, MobileTabBar } from "./headers";
import type { LayoutOutletContext } from "./layout-context";
import {
  useLayoutAmbient,
  useLayoutCreateDocument,
  useLayoutDictationActions,
  useLayoutDictationView,
  useLayoutHubAuth,
  useLayoutPresence,
  useLayoutPushToTalk,
} from "./layout-feeds";
import { MicPermissionBanner } from "./mic-permission-banner";
import { PresenceBar } from "./presence-bar";
import { SettingsDialog } from "./settings-dialog";
import { Sidebar } from "./sidebar";
import { ViewTransition } from "./view-transition";

const NARROW_QUERY = "(max-width: 767px)";

export function AppLayout() {
  const narrow = useMediaQuery(NARROW_QUERY);
  const location = useLocation();
  const navigate = useNavigate();
  const { startHubFlow } = useLayoutHubAuth();
  const dictation = useLayoutDictationView();
  const mobile = isMobileBrowser();
  const [settingsOpen, setSettingsOpen] = useState(false);

  // Application-wide hooks mount here exactly once, in this order: the data
  // events socket, machine registration and remote-control consumer; the
  // in-app start navigator (reset on unmount); account and caret presence.

  const { toggle, switchMode, stop, start, pushToTalkDown, pushToTalkUp } = useLayoutDictationActions();
  const unifiedPushToTalk = useLayoutPushToTalk(start, stop);
  const ambient = useLayoutAmbient();

  useScreenWakeLock(ambient.status === "listening" || dictation.status === "recording");

  const openAuth = useCallback(() => startHubFlow("register"), [startHubFlow]);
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
      pushToTalkDown,
      pushToTalkUp,
      unifiedPushToTalk,
      openAuth,
      openSettings,
      ambient: { toggle: ambientToggle },
    }),
    [toggle, switchMode, stop, pushToTalkDown, pushToTalkUp, unifiedPushToTalk, openAuth, openSettings, ambientToggle],
  );

  // Shortcut and SpeechMike bindings take `context` here.

  const microphone = useMicrophonePermission(mobile);

  // Desktop system sync, ambient widget sync, ambient delivery bridge and the
  // start-up update check mount here.
  useAmbientWidgetSync();
  useAmbientDeliveryBridge();

  useTrayToggleRecording(context.toggle);

  const presence = useLayoutPresence();
  const createDocument = useLayoutCreateDocument();

  const detail = isDetailPath(location.pathname);
  const page = (
    <main className="relative min-h-0 flex-1 overflow-y-auto">
      <ViewTransition routeKey={location.pathname}>
        <Outlet context={context} />
      </ViewTransition>
      {shouldShowAwaitingLoader(dictation) ? <AwaitingTranscriptLoader label={awaitingLoaderLabel(dictation.stage)} /> : null}
      {/* The desktop pairing dialog of the phone remote mounts here. */}
      <OccupancyStealDialog />
      <LocalLibraryPromoteDialog />
    </main>
  );

  return (
    <>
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
            {/* The onboarding's remaining-steps card mounts here. */}
          </>
        ) : (
          <>
            <Sidebar collapsed={narrow} settingsOpen={settingsOpen} onOpenSettings={openSettings} onStartAuth={startHubFlow} />
            <div data-testid="page-column" className="flex min-w-0 flex-1 flex-col overflow-hidden rounded-2xl border border-border bg-card">
              <DesktopHeader onCreateDocument={createDocument} />
              <PresenceBar presence={presence} mobile={false} />
              {page}
              {/* The onboarding's remaining-steps card mounts here. */}
            </div>
          </>
        )}
      </div>
      {mobile ? null : <SettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} onStartAuth={startHubFlow} />}
      {/* Beside the page on every surface: the occupancy-steal dialog, feedback
          button and dialog, update prompt, and (inside an ErrorBoundary whose
          failure skips the onboarding) the onboarding and library-promotion dialogs. */}
    </>
  );
}
