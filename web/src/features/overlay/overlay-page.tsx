import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { isDesktopApp } from "@/shared/session";
import { emit, getCurrentWindow, listen, type UnlistenFn } from "@/shared/shell";
import { Icon, mergeClasses } from "@/shared/ui";
import { PILL_HEIGHT, PREVIEW_MIN_HEIGHT, confirmHintText, fitPreviewHeight, isMacUserAgent } from "./card-model";
import { DEEP_TEXT_NOTICE_MS, ERROR_NOTICE_MS, MODE_NOTICE_MS } from "./overlay-driver";
import { OverlayDiffList } from "./overlay-diff-list";
import { OverlayStatusPill } from "./overlay-status-pill";
import { splitPosition } from "./placement";
import {
  OVERLAY_EVENTS,
  type DeepTextNotice,
  type EditPreviewItem,
  type OverlayMode,
  type OverlayState,
  type PreviewMeasureRequest,
} from "./types";

// The overlay window's page. It only listens to the main window and renders;
// its own timers mirror the main window's so that a notice clears itself even
// when no further event comes.

const INITIAL_STATE: OverlayState = { status: "idle", mode: "dictation", position: "bottom-center" };

interface DeepTextView {
  message: string;
  sticky: boolean;
  detail: string | null;
  edits: EditPreviewItem[] | null;
  containerHeight: number;
}

const NO_DEEP_TEXT: DeepTextView = { message: "", sticky: false, detail: null, edits: null, containerHeight: 0 };

function readNotice(payload: DeepTextNotice | null | undefined): {
  message: string;
  sticky: boolean;
  detail?: string;
  edits?: EditPreviewItem[];
  container?: { height: number };
} {
  if (typeof payload === "string") return { message: payload, sticky: false };
  if (!payload || typeof payload !== "object") return { message: "", sticky: false };
  return { ...payload, message: typeof payload.message === "string" ? payload.message : "", sticky: payload.sticky === true };
}

const VERTICAL_ALIGN = { top: "items-start", center: "items-center", bottom: "items-end" } as const;
const HORIZONTAL_ALIGN = { left: "justify-start", center: "justify-center", right: "justify-end" } as const;

/** One restartable timer, stable for the page's life. */
function usePageTimer() {
  return useMemo(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const clear = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
    const start = (ms: number, done: () => void) => {
      clear();
      timer = setTimeout(() => {
        timer = null;
        done();
      }, ms);
    };
    return { start, clear };
  }, []);
}

export function OverlayPage() {
  const [state, setState] = useState<OverlayState>(INITIAL_STATE);
  const [level, setLevel] = useState(0);
  const [modeNotice, setModeNotice] = useState<OverlayMode | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [deepText, setDeepText] = useState<DeepTextView>(NO_DEEP_TEXT);
  const [collapsing, setCollapsing] = useState(false);
  const [windowHeight, setWindowHeight] = useState(() => window.innerHeight);
  const [contentHeight, setContentHeight] = useState(0);
  const [measure, setMeasure] = useState<PreviewMeasureRequest | null>(null);
  const endMeasure = useCallback(() => setMeasure(null), []);
  const contentRef = useRef<HTMLDivElement | null>(null);
  const modeTimer = usePageTimer();
  const deepTextTimer = usePageTimer();
  const errorTimer = usePageTimer();

  useEffect(() => {
    const desktop = isDesktopApp();
    console.info("[tolvek:overlay] OverlayPage monté", { desktop });
    if (!desktop) return;
    getCurrentWindow()
      .setFocusable(false)
      .catch((failure: unknown) => console.warn("[tolvek:overlay] setFocusable au montage KO", failure));

    const clearDeepText = () => {
      setDeepText(NO_DEEP_TEXT);
      setCollapsing(false);
    };
    const handlers: Record<string, (payload: unknown) => void> = {
      [OVERLAY_EVENTS.state]: (payload) => {
        console.info("[tolvek:overlay] état reçu", payload);
        const next = payload as OverlayState;
        setState(next);
        if (next?.status === "recording") {
          deepTextTimer.clear();
          clearDeepText();
          setError(null);
          setModeNotice(null);
        }
      },
      [OVERLAY_EVENTS.level]: (payload) => setLevel(typeof payload === "number" ? payload : 0),
      [OVERLAY_EVENTS.modeNotify]: (payload) => {
        console.info("[tolvek:overlay] notification de mode reçue", payload);
        setModeNotice(payload === "assistant" ? "assistant" : "dictation");
        modeTimer.start(MODE_NOTICE_MS, () => setModeNotice(null));
      },
      [OVERLAY_EVENTS.deepText]: (payload) => {
        const notice = readNotice(payload as DeepTextNotice);
        deepTextTimer.clear();
        if (!notice.sticky && notice.message === "") {
          clearDeepText();
          return;
        }
        setCollapsing(false);
        setContentHeight(0);
        setDeepText({
          message: notice.message,
          sticky: notice.sticky,
          detail: notice.detail ?? null,
          edits: notice.edits && notice.edits.length > 0 ? notice.edits : null,
          containerHeight: notice.sticky ? (notice.container?.height ?? 0) : 0,
        });
        if (!notice.sticky)
          deepTextTimer.start(DEEP_TEXT_NOTICE_MS, () =>
            setDeepText((current) => ({ ...NO_DEEP_TEXT, containerHeight: current.containerHeight })),
          );
      },
      [OVERLAY_EVENTS.error]: (payload) => {
        setError(typeof payload === "string" ? payload : String(payload ?? ""));
        errorTimer.start(ERROR_NOTICE_MS, () => setError(null));
      },
      [OVERLAY_EVENTS.deepTextCollapse]: () => setCollapsing(true),
      [OVERLAY_EVENTS.previewMeasure]: (payload) => setMeasure(payload as PreviewMeasureRequest),
    };

    let active = true;
    const unlisteners: UnlistenFn[] = [];
    for (const [event, handle] of Object.entries(handlers)) {
      listen(event, (e) => handle(e.payload))
        .then((unlisten) => (active ? unlisteners.push(unlisten) : unlisten()))
        .catch((failure: unknown) => console.warn(`[tolvek:overlay] écoute ${event} KO`, failure));
    }
    return () => {
      active = false;
      modeTimer.clear();
      deepTextTimer.clear();
      errorTimer.clear();
      for (const unlisten of unlisteners) unlisten();
    };
  }, [modeTimer, deepTextTimer, errorTimer]);

  useEffect(() => {
    const onResize = () => setWindowHeight(window.innerHeight);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  const showPreview = deepText.sticky && (deepText.message !== "" || deepText.edits !== null);

  // The main window is resizing the window right now: read its height a few times.
  useEffect(() => {
    if (!showPreview) return;
    const read = () => setWindowHeight(window.innerHeight);
    read();
    const frame = requestAnimationFrame(read);
    const soon = setTimeout(read, 50);
    const later = setTimeout(read, 200);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(soon);
      clearTimeout(later);
    };
  }, [showPreview, deepText.message, deepText.edits]);

  useLayoutEffect(() => {
    if (!showPreview || collapsing || !contentRef.current) return;
    setContentHeight(contentRef.current.scrollHeight);
  }, [showPreview, collapsing, deepText.message, deepText.edits, windowHeight]);

  const { vertical, horizontal } = splitPosition(state.position);
  const pillNotice = !deepText.sticky && deepText.message !== "" ? { message: deepText.message, detail: deepText.detail } : null;

  return (
    <div
      data-testid="overlay-page"
      data-status={state.status}
      className={mergeClasses("flex h-screen w-screen select-none overflow-hidden", VERTICAL_ALIGN[vertical], HORIZONTAL_ALIGN[horizontal])}
    >
      {measure && <PreviewMeasure key={measure.id} request={measure} onDone={endMeasure} />}
      {showPreview ? (
        <PreviewCard
          deepText={deepText}
          collapsing={collapsing}
          windowHeight={windowHeight}
          contentHeight={contentHeight}
          contentRef={contentRef}
        />
      ) : (
        <OverlayStatusPill state={state} level={level} error={error} deepText={pillNotice} modeNotice={modeNotice} />
      )}
    </div>
  );
}

function PreviewContent({ message, edits }: { message: string; edits: EditPreviewItem[] | null }) {
  return (
    <>
      <div className="mb-2 flex items-center gap-2 text-sm font-semibold">
        <Icon icon="fa-solid fa-wand-magic-sparkles" className="text-primary" />
        <span>Confirmer la modification</span>
      </div>
      {edits ? <OverlayDiffList edits={edits} /> : <p className="whitespace-pre-wrap text-sm">{message || "(champ vide)"}</p>}
    </>
  );
}

/**
 * Lays the preview's content out, unseen, at the width of the window it
 * will have, and tells the main window the card's height, so that the
 * window grows once and only as far as the card needs.
 */
function PreviewMeasure({ request, onDone }: { request: PreviewMeasureRequest; onDone: () => void }) {
  const contentRef = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const natural = contentRef.current?.scrollHeight ?? 0;
    const { height } = fitPreviewHeight(natural, request.container.height);
    emit(OVERLAY_EVENTS.previewHeight, { id: request.id, height }).catch((failure: unknown) =>
      console.warn("[tolvek:overlay] envoi de la hauteur de l'aperçu KO", failure),
    );
    onDone();
  }, [request, onDone]);
  const edits = request.edits?.length ? request.edits : null;
  return (
    <div
      data-testid="overlay-preview-measure"
      aria-hidden
      className="invisible pointer-events-none fixed left-0 top-0 border-2"
      style={{ width: `${request.container.width}px` }}
    >
      <div ref={contentRef} className="p-3">
        <PreviewContent message={request.message} edits={edits} />
      </div>
    </div>
  );
}

interface PreviewCardProps {
  deepText: DeepTextView;
  collapsing: boolean;
  windowHeight: number;
  contentHeight: number;
  contentRef: React.RefObject<HTMLDivElement | null>;
}

function PreviewCard({ deepText, collapsing, windowHeight, contentHeight, contentRef }: PreviewCardProps) {
  const available = windowHeight >= 200 ? windowHeight : Math.max(windowHeight, deepText.containerHeight);
  const fitted = fitPreviewHeight(collapsing ? 0 : contentHeight, available);
  let height = collapsing ? PILL_HEIGHT : windowHeight > 0 ? Math.min(fitted.height, windowHeight) : fitted.height;
  if (height === 0 && windowHeight >= 200) height = PREVIEW_MIN_HEIGHT;
  const overflowing = !collapsing && fitted.overflowing;
  const mac = isMacUserAgent(globalThis.navigator?.userAgent ?? "");
  return (
    <div
      data-testid="overlay-preview-card"
      className="relative flex w-full flex-col overflow-hidden rounded-2xl border-2 border-primary bg-card/95 shadow-xl transition-[height] duration-200"
      style={{ height: `${height}px` }}
    >
      <div data-testid="overlay-preview-content" ref={contentRef} className="min-h-0 flex-1 overflow-y-auto p-3">
        <PreviewContent message={deepText.message} edits={deepText.edits} />
      </div>
      {overflowing && (
        <div
          data-testid="overlay-preview-overflow"
          className="pointer-events-none absolute inset-x-0 bottom-9 flex items-center justify-center gap-1 bg-gradient-to-t from-card to-transparent pt-6 text-xs text-muted-foreground"
        >
          <Icon icon="fa-solid fa-angles-down" />
          <span>Diff plus long que l’écran — la suite est masquée</span>
        </div>
      )}
      <div data-testid="overlay-preview-hint" className="border-t border-border px-3 py-2 text-[11px] text-muted-foreground">
        {confirmHintText(mac)}
      </div>
    </div>
  );
}
