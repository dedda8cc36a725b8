// The main window's hold on the consultation widget's window: show, place,
// hide, and the start request and settings it sends it. Every window call
// does nothing outside the desktop application, and each failing step is
// logged and skipped unless it leaves nothing to do.
import { positionOverlayWindow, type OverlayPosition } from "@/features/overlay";
import { settingsStore } from "@/features/settings";
import { isDesktopApp } from "@/shared/session";
import { LogicalSize, Window, emit, invoke } from "@/shared/shell";

export const AMBIENT_WIDGET_LABEL = "ambient-widget";
export const AMBIENT_WIDGET_SIZE = { width: 300, height: 248 } as const;
export const AMBIENT_WIDGET_PENDING_KEY = "tolvek:ambient-widget-pending";
export const AMBIENT_WIDGET_AUTO_START_EVENT = "ambient-widget-auto-start";
export const AMBIENT_WIDGET_SETTINGS_EVENT = "ambient-widget-settings";
export const AMBIENT_WIDGET_CLOSED_EVENT = "ambient-widget-closed";
export const AUTO_START_RESENDS_MS = [150, 500] as const;

export interface AmbientWidgetSettingsPayload {
  movable?: boolean;
  blurUnfocused?: boolean;
  shortcut?: string;
  position?: OverlayPosition;
  ambientTeleconsultation?: boolean;
  remoteAudioSource?: "phone" | null;
}

export interface ShowAmbientWidgetOptions {
  position?: OverlayPosition;
  forcePosition?: boolean;
  autoStart?: boolean;
}

const warn = (text: string, error?: unknown) => console.warn(text, error);

async function step(text: string, work: () => Promise<unknown>): Promise<void> {
  try {
    await work();
  } catch (error) {
    warn(text, error);
  }
}

export function markAmbientWidgetPending(value: "toggle"): void {
  try {
    localStorage.setItem(AMBIENT_WIDGET_PENDING_KEY, value);
  } catch {
    // lost: the widget is shown but does not start
  }
}

export function peekAmbientWidgetPending(): "toggle" | null {
  try {
    return localStorage.getItem(AMBIENT_WIDGET_PENDING_KEY) === "toggle" ? "toggle" : null;
  } catch {
    return null;
  }
}

export function consumeAmbientWidgetPending(): "toggle" | null {
  const pending = peekAmbientWidgetPending();
  if (pending === null) return null;
  try {
    localStorage.removeItem(AMBIENT_WIDGET_PENDING_KEY);
  } catch {
    // a request that stays would start the widget twice: answer it once only when removed
    return null;
  }
  return pending;
}

async function findWidgetWindow(): Promise<Window | null> {
  const widget = await Window.getByLabel(AMBIENT_WIDGET_LABEL);
  if (!widget) warn(`[tolvek] fenêtre "${AMBIENT_WIDGET_LABEL}" absente de la configuration des fenêtres`);
  return widget;
}

export async function applyAmbientWidgetPosition(position: OverlayPosition): Promise<void> {
  if (!isDesktopApp()) return;
  try {
    const widget = await findWidgetWindow();
    if (!widget) return;
    // Bottom right means the bottom right of the work area, above a panel.
    await positionOverlayWindow(widget, position, true, AMBIENT_WIDGET_SIZE);
  } catch (error) {
    warn("[tolvek] applyAmbientWidgetPosition", error);
  }
}

const emitAutoStart = () => step("[tolvek] emit ambient-widget-auto-start", () => emit(AMBIENT_WIDGET_AUTO_START_EVENT));

/** Answers whether the widget window is shown. */
export async function showAmbientWidget(options: ShowAmbientWidgetOptions = {}): Promise<boolean> {
  if (!isDesktopApp()) return false;
  let widget: Window | null;
  try {
    widget = await findWidgetWindow();
  } catch (error) {
    warn("[tolvek] showAmbientWidget", error);
    return false;
  }
  if (!widget) return false;
  const shown = widget;
  await step("[tolvek] setAlwaysOnTop ambient-widget", () => shown.setAlwaysOnTop(true));
  await step("[tolvek] setVisibleOnAllWorkspaces ambient-widget", () => shown.setVisibleOnAllWorkspaces(true));
  await step("[tolvek] setSize ambient-widget", () =>
    shown.setSize(new LogicalSize(AMBIENT_WIDGET_SIZE.width, AMBIENT_WIDGET_SIZE.height)),
  );
  if (options.position && options.forcePosition !== false) await applyAmbientWidgetPosition(options.position);
  // Before it maps: a widget that took the focus even once would take it from the application in use.
  await step("[tolvek] setFocusable ambient-widget KO (couvert par focus:false)", () => shown.setFocusable(false));
  try {
    await shown.show();
  } catch (error) {
    warn("[tolvek] showAmbientWidget", error);
    return false;
  }
  await step("[tolvek] pin_floating_windows_to_all_desktops", () => invoke("pin_floating_windows_to_all_desktops"));
  if (!options.autoStart) return true;
  markAmbientWidgetPending("toggle");
  await emitAutoStart();
  for (const delay of AUTO_START_RESENDS_MS) {
    setTimeout(() => {
      if (peekAmbientWidgetPending() === "toggle") void emitAutoStart();
    }, delay);
  }
  return true;
}

export async function hideAmbientWidget(): Promise<void> {
  if (!isDesktopApp()) return;
  try {
    const widget = await Window.getByLabel(AMBIENT_WIDGET_LABEL);
    await widget?.hide();
  } catch (error) {
    warn("[tolvek] hideAmbientWidget", error);
  }
}

export async function emitAmbientWidgetSettings(payload: AmbientWidgetSettingsPayload): Promise<void> {
  if (!isDesktopApp()) return;
  await step("[tolvek] emit ambient-widget-settings", () => emit(AMBIENT_WIDGET_SETTINGS_EVENT, payload));
}

/**
 * Sends the widget what it shows of the settings, as they are now. A phone
 * that becomes (or stops being) the consultation's microphone adds
 * `remoteAudioSource`; without it the widget's phone mode stays as it is.
 */
export async function sendAmbientWidgetSettings(remoteAudioSource?: "phone" | null): Promise<void> {
  const settings = settingsStore.getState();
  await emitAmbientWidgetSettings({
    movable: settings.ambientWidgetMovable,
    blurUnfocused: settings.ambientWidgetBlurUnfocused,
    shortcut: settings.shortcuts.toggleAmbient,
    position: settings.ambientWidgetPosition,
    ambientTeleconsultation: settings.ambientTeleconsultation,
    ...(remoteAudioSource !== undefined ? { remoteAudioSource } : {}),
  });
}

/** A phone's consultation: the widget shows it where the settings place it, and nothing starts here. */
export async function showAmbientWidgetForPhone(): Promise<void> {
  await showAmbientWidget({ position: settingsStore.getState().ambientWidgetPosition, forcePosition: true });
  await sendAmbientWidgetSettings("phone");
}

/** The phone's consultation is over: a widget set to stay on screen stays, on its idle view. */
export async function hideAmbientWidgetForPhone(): Promise<void> {
  await sendAmbientWidgetSettings(null);
  if (settingsStore.getState().ambientWidgetVisibility !== "always") await hideAmbientWidget();
}

export async function showAmbientWidgetMainWindow(): Promise<void> {
  if (!isDesktopApp()) return;
  try {
    const main = await Window.getByLabel("main");
    if (!main) return;
    await main.show();
    await main.setFocus();
  } catch (error) {
    warn("[tolvek] show main from ambient deliver", error);
  }
}
