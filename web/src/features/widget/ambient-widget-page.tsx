import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { useStore } from "zustand";
import {
  ambientStore,
  registerAmbientConfirm,
  registerAmbientWidgetHandOff,
  useAmbientConsultation,
  type AmbientStatus,
} from "@/features/dictation";
import { ListeningClock, ListeningLevel, ModelChip, ModelSelect, Shortcut, useElapsedSeconds } from "@/features/documents";
import { PHONE_BADGE_TEXT, isRemoteAudioFromPhone, setRemoteAudioSource } from "@/features/remote";
import { settingsStore } from "@/features/settings";
import { authStore, isDesktopApp } from "@/shared/session";
import { LogicalSize, emit, getCurrentWindow, listen, type UnlistenFn } from "@/shared/shell";
import { Avatar, Button, Icon, mergeClasses } from "@/shared/ui";
import { emitAmbientWidgetDeliverDocument } from "./delivery";
import { useFollowMainWindowAccount } from "./follow-account";
import { useInPageConfirm } from "./in-page-confirm";
import { TeleconsultSwitch } from "./teleconsult-switch";
import {
  AMBIENT_WIDGET_AUTO_START_EVENT,
  AMBIENT_WIDGET_CLOSED_EVENT,
  AMBIENT_WIDGET_SETTINGS_EVENT,
  AMBIENT_WIDGET_SIZE,
  consumeAmbientWidgetPending,
  peekAmbientWidgetPending,
  showAmbientWidgetMainWindow,
  type AmbientWidgetSettingsPayload,
} from "./widget-window";

export const WIDGET_SUCCESS_MS = 8_000;
/** What the widget says of its observation: only what it knows happened to it. */
export const WIDGET_SUCCESS_TEXTS = {
  document: "Observation insérée",
  "main-window": "Observation prête : elle attend la fenêtre principale",
  history: "Observation conservée dans l’historique",
} as const;
const PENDING_TOGGLE_DELAY_MS = 50;
const STARTS_FROM: readonly AmbientStatus[] = ["idle", "success", "error"];
/** The model name of the listening view of a consultation the phone records. */
export const PHONE_LISTENING_NAME = "Téléphone";

/**
 * The phone records and transcribes; this view only shows that it listens.
 * A consultation of this computer that is still being drafted is left to finish.
 */
function showPhoneListening(): void {
  const { status, startListening } = ambientStore.getState();
  if (status === "listening" || status === "generating") return;
  startListening(PHONE_LISTENING_NAME, false);
}

function endPhoneListening(): void {
  const { status, modelName, cancelToIdle } = ambientStore.getState();
  if (status === "listening" && modelName === PHONE_LISTENING_NAME) cancelToIdle();
}

async function hideCurrentWindow(): Promise<void> {
  try {
    await getCurrentWindow().hide();
  } catch (error) {
    console.warn("[tolvek] hide ambient widget", error);
  }
}

function useDesktopEffect(effect: () => (() => void) | void, deps: unknown[]) {
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => (isDesktopApp() ? effect() : undefined), deps);
}

/** Listens while mounted; a listener that answers after the unmount is let go at once. */
function useBridgeEvent<T>(event: string, handler: (payload: T) => void) {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useDesktopEffect(() => {
    let stop: UnlistenFn | null = null;
    let live = true;
    listen<T>(event, (received) => latest.current(received.payload)).then(
      (unlisten) => (live ? (stop = unlisten) : unlisten()),
      () => undefined,
    );
    return () => {
      live = false;
      stop?.();
    };
  }, [event]);
}

function displayedUser(user: { firstName?: string; lastName?: string; email?: string } | null): string | null {
  if (!user) return null;
  const name = `${user.firstName ?? ""} ${user.lastName ?? ""}`.trim();
  return name || user.email || null;
}

/** The consultation widget's window: a consultation run from here while another application has the focus. */
export function AmbientWidgetPage() {
  const ambient = useAmbientConsultation();
  const visibility = useStore(settingsStore, (state) => state.ambientWidgetVisibility);
  const user = useStore(authStore, (state) => state.user);
  const signedIn = useStore(authStore, (state) => state.isAuthenticated);
  const [shortcut, setShortcut] = useState(() => settingsStore.getState().shortcuts.toggleAmbient || ambient.toggleAmbientShortcut);
  const [movable, setMovable] = useState(() => settingsStore.getState().ambientWidgetMovable);
  const [blurUnfocused, setBlurUnfocused] = useState(() => settingsStore.getState().ambientWidgetBlurUnfocused);
  const [focused, setFocused] = useState(true);
  const [phoneMode, setPhoneMode] = useState(isRemoteAudioFromPhone);
  const phoneModeRef = useRef(phoneMode);
  const changePhoneMode = (on: boolean) => {
    phoneModeRef.current = on;
    setPhoneMode(on);
  };
  const { ask, dialog } = useInPageConfirm();
  useFollowMainWindowAccount(ambient.status);

  const statusRef = useRef(ambient.status);
  statusRef.current = ambient.status;
  const actions = useRef(ambient);
  actions.current = ambient;

  const toggle = useCallback(() => {
    // The phone starts and stops its own consultation.
    if (phoneModeRef.current) return;
    const { status } = ambientStore.getState();
    if (STARTS_FROM.includes(status)) void actions.current.start();
    else if (status === "listening") void actions.current.finish();
  }, []);

  useEffect(() => {
    registerAmbientWidgetHandOff((observation) => void emitAmbientWidgetDeliverDocument(observation));
    registerAmbientConfirm(ask);
    return () => {
      registerAmbientWidgetHandOff(null);
      registerAmbientConfirm(null);
    };
  }, [ask]);

  useEffect(() => {
    let live = true;
    // The main window may have changed the settings since this view started.
    Promise.resolve(settingsStore.persist.rehydrate())
      .catch(() => undefined)
      .then(() => {
        if (!live) return;
        const settings = settingsStore.getState();
        if (settings.shortcuts.toggleAmbient) setShortcut(settings.shortcuts.toggleAmbient);
        setMovable(settings.ambientWidgetMovable);
        setBlurUnfocused(settings.ambientWidgetBlurUnfocused);
      });
    if (authStore.getState().isAuthenticated)
      void authStore
        .getState()
        .fetchCurrentUser()
        .catch(() => undefined);
    if (phoneModeRef.current) showPhoneListening();
    return () => {
      live = false;
    };
  }, []);

  useDesktopEffect(() => {
    const current = getCurrentWindow();
    current.setFocusable(false).catch((error: unknown) => console.warn("[tolvek] setFocusable ambient-widget au montage KO", error));
    current.setSize(new LogicalSize(AMBIENT_WIDGET_SIZE.width, AMBIENT_WIDGET_SIZE.height)).catch(() => undefined);
    // A start request sent while this page was loading was heard by nobody.
    const timer = peekAmbientWidgetPending()
      ? setTimeout(() => {
          if (consumeAmbientWidgetPending() === "toggle") toggle();
        }, PENDING_TOGGLE_DELAY_MS)
      : null;
    let stopFocus: UnlistenFn | null = null;
    let live = true;
    current
      .onFocusChanged((event) => setFocused(event.payload))
      .then(
        (stop) => (live ? (stopFocus = stop) : stop()),
        () => undefined,
      );
    return () => {
      live = false;
      if (timer) clearTimeout(timer);
      stopFocus?.();
    };
  }, [toggle]);

  useBridgeEvent(AMBIENT_WIDGET_AUTO_START_EVENT, () => {
    if (consumeAmbientWidgetPending() === "toggle") toggle();
  });
  useBridgeEvent<AmbientWidgetSettingsPayload | null>(AMBIENT_WIDGET_SETTINGS_EVENT, (payload) => {
    if (!payload) return;
    if (typeof payload.shortcut === "string" && payload.shortcut !== "") setShortcut(payload.shortcut);
    if (typeof payload.movable === "boolean") setMovable(payload.movable);
    if (typeof payload.blurUnfocused === "boolean") setBlurUnfocused(payload.blurUnfocused);
    if (typeof payload.ambientTeleconsultation === "boolean") void actions.current.setTeleconsult(payload.ambientTeleconsultation);
    if (payload.remoteAudioSource === "phone") {
      setRemoteAudioSource(true);
      changePhoneMode(true);
      showPhoneListening();
    } else if (payload.remoteAudioSource === null) {
      setRemoteAudioSource(false);
      changePhoneMode(false);
      endPhoneListening();
    }
  });

  useEffect(() => {
    if (ambient.status !== "success") return;
    const timer = setTimeout(() => {
      ambientStore.getState().resetToIdle();
      if (settingsStore.getState().ambientWidgetVisibility === "on_session") void hideCurrentWindow();
    }, WIDGET_SUCCESS_MS);
    return () => clearTimeout(timer);
  }, [ambient.status]);

  const close = async () => {
    if (statusRef.current === "listening" || statusRef.current === "generating") {
      await actions.current.cancel();
      // A refused confirmation keeps the consultation: the widget stays with it.
      if (ambientStore.getState().status === "listening") return;
    }
    await hideCurrentWindow();
    emit(AMBIENT_WIDGET_CLOSED_EVENT).catch(() => undefined);
  };

  const openInApp = async () => {
    try {
      await showAmbientWidgetMainWindow();
      if (visibility === "on_session") await hideCurrentWindow();
      else ambientStore.getState().resetToIdle();
    } catch (error) {
      console.warn("[tolvek] focus main from ambient widget", error);
    }
  };

  const drag = (event: MouseEvent) => {
    if (!movable || event.button !== 0 || (event.target as HTMLElement).closest("button")) return;
    getCurrentWindow()
      .startDragging()
      .catch(() => undefined);
  };

  const name = signedIn ? displayedUser(user) : null;

  return (
    <div data-testid="ambient-widget" className="flex h-full w-full p-1">
      <div
        className={mergeClasses(
          "flex w-full flex-col overflow-hidden rounded-2xl border border-border shadow-lg",
          blurUnfocused && !focused ? "bg-card/60 backdrop-blur-md" : "bg-card/95",
        )}
      >
        <header
          onMouseDown={drag}
          className={mergeClasses("flex items-start gap-2 border-b border-border px-3 py-2", movable && "cursor-grab")}
        >
          <Icon icon="fa-solid fa-stethoscope" className="mt-0.5 text-primary" />
          <div className="min-w-0 flex-1">
            <p className="text-sm font-semibold">Consultation ambiante</p>
            {phoneMode && (
              <p data-testid="ambient-widget-phone-badge" className="text-xs font-medium text-primary">
                {PHONE_BADGE_TEXT}
              </p>
            )}
            {name ? (
              <p className="flex items-center gap-1 truncate text-xs text-muted-foreground">
                <span className="h-2 w-2 shrink-0 rounded-full bg-green-500" aria-hidden="true" />
                <Avatar firstName={user?.firstName} lastName={user?.lastName} email={user?.email} className="h-4 w-4 text-[8px]" />
                <span className="truncate">Connecté · {name}</span>
              </p>
            ) : (
              <p className="text-xs text-muted-foreground">Session locale</p>
            )}
          </div>
          <button
            type="button"
            aria-label="Fermer"
            data-testid="ambient-widget-close"
            onClick={() => void close()}
            className="text-muted-foreground hover:text-foreground"
          >
            <Icon icon="fa-solid fa-xmark" />
          </button>
        </header>
        <div className="flex min-h-0 flex-1 flex-col items-center justify-center-safe gap-2 overflow-y-auto p-3 text-center">
          <WidgetBody ambient={ambient} shortcut={shortcut} phoneMode={phoneMode} onOpenInApp={() => void openInApp()} />
        </div>
      </div>
      {dialog}
    </div>
  );
}

type Ambient = ReturnType<typeof useAmbientConsultation>;

function WidgetBody({
  ambient,
  shortcut,
  phoneMode,
  onOpenInApp,
}: {
  ambient: Ambient;
  shortcut: string;
  phoneMode: boolean;
  onOpenInApp: () => void;
}) {
  const seconds = useElapsedSeconds(ambient.status === "listening" ? ambient.listeningStartedAt : null);
  switch (ambient.status) {
    case "listening":
      return (
        <>
          {/* Its own height: in this column a growing item would be squeezed to nothing under the header. */}
          <ListeningLevel dual={ambient.listeningSystemAudio} className="w-full flex-none" />
          <ListeningClock seconds={seconds} testId="ambient-widget-timer" />
          <ModelChip name={ambient.modelName} />
          {phoneMode ? (
            // The shortcut does nothing here: only the phone ends its recording.
            <p data-testid="ambient-widget-phone-stop" className="text-xs text-muted-foreground">
              Arrêt depuis le téléphone
            </p>
          ) : (
            <>
              <TeleconsultSwitch onChange={ambient.setTeleconsult} />
              <Button size="sm" data-testid="ambient-widget-finish" onClick={() => void ambient.finish()}>
                Terminer
              </Button>
              <p className="text-xs text-muted-foreground">
                ou <Shortcut value={shortcut} />
              </p>
            </>
          )}
        </>
      );
    case "generating":
      return (
        <>
          <Icon icon="spinner" spin className="text-xl text-primary" />
          <p className="text-sm font-medium">Génération…</p>
          <ModelChip name={ambient.modelName} />
          <Button size="sm" variant="ghost" onClick={() => void ambient.cancel()}>
            Annuler
          </Button>
        </>
      );
    case "success":
      return (
        <>
          <Icon icon="fa-solid fa-circle-check" className="text-2xl text-green-600" />
          <p data-testid="ambient-widget-success" className="text-sm font-medium">
            {WIDGET_SUCCESS_TEXTS[ambient.deliveredTo ?? "history"]}
          </p>
          <Button size="sm" data-testid="ambient-widget-open-tolvek" onClick={onOpenInApp}>
            Ouvrir dans Tolvek
          </Button>
        </>
      );
    case "error":
      return (
        <>
          <Icon icon="triangle-exclamation" className="text-xl text-destructive" />
          <p className="text-sm">{ambient.errorMessage || "Erreur de génération"}</p>
          <div className="flex gap-2">
            <Button size="sm" onClick={() => void ambient.retry()}>
              {ambient.canRetryFromCache ? "Relancer" : "Réessayer"}
            </Button>
            <Button size="sm" variant="outline" onClick={() => void ambient.cancel()}>
              Abandonner
            </Button>
          </div>
        </>
      );
    default:
      return <AmbientWidgetIdleView ambient={ambient} shortcut={shortcut} />;
  }
}

export function AmbientWidgetIdleView({ ambient, shortcut }: { ambient: Ambient; shortcut: string }) {
  return (
    <>
      <div className="w-full">
        <ModelSelect
          options={ambient.modelOptions}
          value={ambient.selectedModelId ?? ""}
          onChange={(value) => ambient.setSelectedModelId(value === "" ? null : value)}
          label="Modèle :"
          withAuto
          defaultSuffix=" · Défaut"
          testId="ambient-widget-model-select"
        />
      </div>
      <TeleconsultSwitch onChange={ambient.setTeleconsult} />
      <button
        type="button"
        data-testid="ambient-widget-start"
        aria-label="Démarrer l’écoute ambiante"
        onClick={() => void ambient.start()}
        className="flex h-14 w-14 items-center justify-center rounded-full bg-primary text-xl text-primary-foreground shadow"
      >
        <Icon icon="fa-solid fa-microphone" />
      </button>
      <p className="text-sm font-medium">Prêt</p>
      <p className="text-xs text-muted-foreground">
        <Shortcut value={shortcut} /> démarre l’écoute
      </p>
    </>
  );
}
