import { withTimeout } from "@/shared/lib";
import { isDesktopApp } from "@/shared/session";
import { emit, getCurrentWindow, invoke, listen, LogicalPosition, LogicalSize, Window, type UnlistenFn } from "@/shared/shell";
import { DEFAULT_CONFIRM_CONTAINER, OVERLAY_MARGIN, OVERLAY_SIZE, computeWindowPosition, confirmContainerSize } from "./placement";
import { getScreenWorkAreaInsets } from "./system-commands";
import {
  OVERLAY_EVENTS,
  OVERLAY_WINDOW_LABEL,
  ZERO_INSETS,
  type EditPreviewItem,
  type LogicalDimensions,
  type OverlayPosition,
  type OverlayState,
  type PreviewHeight,
  type ScreenArea,
} from "./types";

// The main window's side of the overlay: it decides what the card shows and
// where the window stands, and tells the overlay page through window events.
// Every window operation of a state push runs on one serial chain, and a
// generation counter lets only the latest push show or hide the window, so a
// burst of pushes ends in the last state.

export const LEVEL_INTERVAL_MS = 40;
export const MODE_NOTICE_MS = 2_500;
export const DEEP_TEXT_NOTICE_MS = 4_000;
export const ERROR_NOTICE_MS = 5_000;
export const SIZE_CHECK_DELAY_MS = 40;
export const SIZE_CHECK_SHARE = 0.85;
export const COLLAPSE_DELAY_MS = 180;
export const MEASURE_TIMEOUT_MS = 300;

type NoticeKind = "mode" | "deepText" | "error";

const driver = {
  generation: 0,
  chain: Promise.resolve() as Promise<unknown>,
  /** The enlarged size while a preview is shown; null at the normal size. */
  container: null as LogicalDimensions | null,
  timers: { mode: null, deepText: null, error: null } as Record<NoticeKind, ReturnType<typeof setTimeout> | null>,
  lastLevelAt: 0,
  measures: 0,
};

const TAG = "[tolvek:overlay]";
const warn = (text: string, error?: unknown) => console.warn(`${TAG} ${text}`, error);
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const isCurrent = (generation: number) => generation === driver.generation;

/** Runs `task` after every earlier one has settled; the chain itself never fails. */
function enqueueOverlayOperation(task: () => Promise<void>): Promise<void> {
  const run = driver.chain.then(task);
  driver.chain = run.catch(() => undefined);
  return run.catch(() => undefined);
}

async function attempt(label: string, operation: () => Promise<unknown>): Promise<void> {
  try {
    await operation();
  } catch (error) {
    warn(label, error);
  }
}

function clearNoticeTimer(kind: NoticeKind): void {
  const timer = driver.timers[kind];
  if (timer !== null) clearTimeout(timer);
  driver.timers[kind] = null;
}

/** The monitor of the main window in logical pixels, origin included; null when it cannot be read. */
export async function readScreenLogicalSize(): Promise<ScreenArea | null> {
  try {
    const monitor = await getCurrentWindow().currentMonitor();
    if (!monitor) return null;
    const scale = monitor.scaleFactor || 1;
    return {
      x: monitor.position.x / scale,
      y: monitor.position.y / scale,
      width: monitor.size.width / scale,
      height: monitor.size.height / scale,
    };
  } catch (error) {
    warn("currentMonitor KO", error);
    return null;
  }
}

/** Moves a floating window to `position` on the main window's monitor; a failed move rejects. */
export async function positionOverlayWindow(
  window: Window,
  position: OverlayPosition,
  adaptToDock = false,
  size: LogicalDimensions = OVERLAY_SIZE,
): Promise<void> {
  const screen = await readScreenLogicalSize();
  if (!screen) {
    console.info(`${TAG} moniteur indisponible → position par défaut conservée`);
    return;
  }
  const insets = adaptToDock ? await getScreenWorkAreaInsets() : ZERO_INSETS;
  const { x, y } = computeWindowPosition(position, screen, size, OVERLAY_MARGIN, insets);
  console.info(`${TAG} position calculée`, { position, screen, size, insets, x, y });
  await window.setPosition(new LogicalPosition(x, y));
}

async function findOverlayWindow(): Promise<Window | null | undefined> {
  try {
    const window = await Window.getByLabel(OVERLAY_WINDOW_LABEL);
    if (!window) warn(`fenêtre "${OVERLAY_WINDOW_LABEL}" introuvable`);
    return window;
  } catch (error) {
    warn("getByLabel KO", error);
    return undefined;
  }
}

const hidesWindow = (state: OverlayState) => state.status === "error" || (state.status === "idle" && state.alwaysVisible !== true);

export async function pushOverlayState(state: OverlayState): Promise<void> {
  if (!isDesktopApp()) return;
  const generation = ++driver.generation;
  if (state.status === "recording" || state.status === "processing") {
    // An older notice must not restore its state over a recording later on.
    (Object.keys(driver.timers) as NoticeKind[]).forEach(clearNoticeTimer);
  }
  await enqueueOverlayOperation(async () => {
    if (!isCurrent(generation)) return;
    await attempt("emit state KO", () => emit(OVERLAY_EVENTS.state, state));
    if (!isCurrent(generation)) return;
    const window = await findOverlayWindow();
    if (!window) return;
    if (hidesWindow(state)) {
      if (isCurrent(generation)) await attempt("hide KO", () => window.hide());
      return;
    }
    await attempt("setFocusable KO (couvert par focus:false)", () => window.setFocusable(false));
    await attempt("setVisibleOnAllWorkspaces KO", () => window.setVisibleOnAllWorkspaces(true));
    await attempt("setIgnoreCursorEvents KO", () => window.setIgnoreCursorEvents(true));
    const size = driver.container ?? OVERLAY_SIZE;
    await attempt("setPosition KO", () => positionOverlayWindow(window, state.position, state.adaptToDock ?? false, size));
    if (!isCurrent(generation)) return;
    await attempt("show KO", async () => {
      await window.show();
      console.info(`${TAG} show OK`, { status: state.status, position: state.position, container: driver.container !== null });
    });
    await attempt("pin_floating_windows_to_all_desktops KO", () => invoke("pin_floating_windows_to_all_desktops"));
  });
}

/** At most one level event per 40 ms; the levels in between are dropped, not queued. */
export function pushOverlayLevel(level: number): void {
  if (!isDesktopApp()) return;
  const now = Date.now();
  if (now - driver.lastLevelAt < LEVEL_INTERVAL_MS) return;
  driver.lastLevelAt = now;
  emit(OVERLAY_EVENTS.level, level).catch(() => undefined);
}

/**
 * Shows the card forced visible, tells the page the notice, and puts the
 * caller's own state back when the notice has run its time.
 */
async function showNotice(
  kind: NoticeKind,
  state: OverlayState,
  forced: OverlayState,
  announce: () => Promise<void>,
  failure: string,
  durationMs: number,
): Promise<void> {
  if (!isDesktopApp()) return;
  clearNoticeTimer(kind);
  await pushOverlayState(forced);
  const generation = driver.generation;
  await attempt(failure, announce);
  // A push that came in meanwhile (a recording starting) owns the card now:
  // restoring the caller's older state later would hide it.
  if (!isCurrent(generation)) return;
  driver.timers[kind] = setTimeout(() => {
    driver.timers[kind] = null;
    void pushOverlayState(state);
  }, durationMs);
}

export function notifyModeSwitch(state: OverlayState): Promise<void> {
  return showNotice(
    "mode",
    state,
    { ...state, alwaysVisible: true },
    () => emit(OVERLAY_EVENTS.modeNotify, state.mode),
    "emit mode-notify KO",
    MODE_NOTICE_MS,
  );
}

export function flashDeepTextNotice(state: OverlayState, message: string, detail?: string): Promise<void> {
  return showNotice(
    "deepText",
    state,
    { ...state, alwaysVisible: true },
    () => emit(OVERLAY_EVENTS.deepText, { message, sticky: false, detail }),
    "emit deep-text KO",
    DEEP_TEXT_NOTICE_MS,
  );
}

export function flashDeliveryNotice(state: OverlayState, notice: { message: string; detail?: string }): Promise<void> {
  return flashDeepTextNotice({ ...state, status: "idle" }, notice.message, notice.detail);
}

export function flashOverlayError(state: OverlayState, message: string): Promise<void> {
  return showNotice(
    "error",
    state,
    { ...state, status: "idle", alwaysVisible: true },
    () => emit(OVERLAY_EVENTS.error, message),
    "emit error KO",
    ERROR_NOTICE_MS,
  );
}

async function readLogicalInnerSize(window: Window): Promise<LogicalDimensions | null> {
  try {
    const [inner, factor] = await Promise.all([window.innerSize(), window.scaleFactor()]);
    const scale = factor || 1;
    return { width: Math.round(inner.width / scale), height: Math.round(inner.height / scale) };
  } catch (error) {
    warn("lecture innerSize KO", error);
    return null;
  }
}

/**
 * Asks for `wanted` and reads the size back: a window manager may refuse or
 * shorten a resize. Answers the size the page can count on.
 */
export async function applyAndVerifyContainerSize(window: Window, wanted: LogicalDimensions): Promise<LogicalDimensions> {
  const applied = (size: LogicalDimensions | null) =>
    size !== null && size.width >= SIZE_CHECK_SHARE * wanted.width && size.height >= SIZE_CHECK_SHARE * wanted.height;
  const request = () => window.setSize(new LogicalSize(wanted.width, wanted.height));
  await attempt("setSize confirm refusé — vérifier core:window:allow-set-size", request);
  await sleep(SIZE_CHECK_DELAY_MS);
  let actual = await readLogicalInnerSize(window);
  if (!applied(actual)) {
    await attempt("setSize confirm (retry) KO", request);
    await sleep(SIZE_CHECK_DELAY_MS);
    actual = await readLogicalInnerSize(window);
  }
  if (applied(actual)) return wanted;
  console.warn(`${TAG} taille confirm non appliquée`, { wanted, actual });
  return actual && actual.height > 0 ? actual : { ...OVERLAY_SIZE };
}

/**
 * The height the overlay page's card takes for this preview in a window of
 * `container`, laid out off screen while the window keeps its size; the
 * container's height when the page does not answer in time.
 */
async function measurePreviewHeight(message: string, edits: EditPreviewItem[], container: LogicalDimensions): Promise<number> {
  const id = ++driver.measures;
  let answer: (height: number) => void = () => undefined;
  const answered = new Promise<number>((resolve) => {
    answer = resolve;
  });
  let stop: UnlistenFn | undefined;
  try {
    stop = await listen<PreviewHeight>(OVERLAY_EVENTS.previewHeight, ({ payload }) => {
      if (payload?.id === id) answer(payload.height);
    });
    await emit(OVERLAY_EVENTS.previewMeasure, { id, message, edits, container });
    const height = await withTimeout(MEASURE_TIMEOUT_MS, () => answered).catch(() => container.height);
    return Number.isFinite(height) && height > 0 ? Math.min(Math.ceil(height), container.height) : container.height;
  } catch (error) {
    warn("mesure de l'aperçu KO", error);
    return container.height;
  } finally {
    stop?.();
  }
}

export async function showDeepTextPreview(state: OverlayState, message: string, edits: EditPreviewItem[]): Promise<void> {
  if (!isDesktopApp()) return;
  clearNoticeTimer("deepText");
  let reached: LogicalDimensions = { ...DEFAULT_CONFIRM_CONTAINER };
  try {
    const window = await Window.getByLabel(OVERLAY_WINDOW_LABEL);
    if (window) {
      const screen = await readScreenLogicalSize();
      const room = screen ? confirmContainerSize(screen) : { ...DEFAULT_CONFIRM_CONTAINER };
      // The window grows to the card's height, not to all the room the card
      // may take: the view redraws a resized window in full on the host's
      // main thread, on fresh memory, at a cost that follows its area.
      const wanted = { width: room.width, height: await measurePreviewHeight(message, edits, room) };
      reached = await applyAndVerifyContainerSize(window, wanted);
      driver.container = reached;
      await positionOverlayWindow(window, state.position, state.adaptToDock ?? false, reached);
      console.info(`${TAG} confirm conteneur prêt`, { wanted, obtained: reached });
    } else {
      driver.container = reached;
    }
  } catch (error) {
    warn("agrandissement confirm KO", error);
    driver.container = reached;
  }
  await pushOverlayState({ ...state, status: "idle", alwaysVisible: true });
  const container = driver.container ?? reached;
  await attempt("emit deep-text confirm KO", () => emit(OVERLAY_EVENTS.deepText, { message, sticky: true, edits, container }));
}

export async function hideDeepTextPreview(state: OverlayState): Promise<void> {
  if (!isDesktopApp()) return;
  const generation = driver.generation;
  driver.container = null;
  await attempt("annonce de repli KO", async () => {
    await emit(OVERLAY_EVENTS.deepTextCollapse);
    // The page shrinks its card first, so the window never cuts it.
    await sleep(COLLAPSE_DELAY_MS);
  });
  await attempt("restauration taille overlay KO", async () => {
    const window = await Window.getByLabel(OVERLAY_WINDOW_LABEL);
    if (!window) return;
    await window.setSize(new LogicalSize(OVERLAY_SIZE.width, OVERLAY_SIZE.height));
    await positionOverlayWindow(window, state.position, state.adaptToDock ?? false, OVERLAY_SIZE);
    if (state.alwaysVisible !== true && isCurrent(generation)) await window.hide();
  });
  await attempt("emit deep-text dismiss KO", () => emit(OVERLAY_EVENTS.deepText, { message: "", sticky: false }));
  if (isCurrent(generation)) await pushOverlayState({ ...state, status: "idle" });
}

/** Moves the overlay at once, shown or not (the settings call it when the user picks a place). */
export async function applyPosition(position: OverlayPosition, adaptToDock = false): Promise<void> {
  if (!isDesktopApp()) return;
  try {
    const window = await Window.getByLabel(OVERLAY_WINDOW_LABEL);
    if (!window) {
      warn(`fenêtre "${OVERLAY_WINDOW_LABEL}" introuvable (applyPosition)`);
      return;
    }
    await positionOverlayWindow(window, position, adaptToDock, OVERLAY_SIZE);
  } catch (error) {
    warn("positionnement KO (applyPosition)", error);
  }
}
