import type { OverlayPosition } from "@/features/settings";

// What the main window tells the overlay window. The overlay page renders
// these and decides nothing by itself.

export type { OverlayPosition };

export type OverlayStatus = "idle" | "recording" | "processing" | "paused" | "error";

export type OverlayMode = "dictation" | "assistant";

export interface OverlayState {
  status: OverlayStatus;
  mode: OverlayMode;
  position: OverlayPosition;
  /** Keeps the card on screen while idle. */
  alwaysVisible?: boolean;
  /** Keeps the card clear of the screen's reserved edges (panels, docks). */
  adaptToDock?: boolean;
}

export interface WorkAreaInsets {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export const ZERO_INSETS: WorkAreaInsets = Object.freeze({ top: 0, right: 0, bottom: 0, left: 0 });

export interface LogicalDimensions {
  width: number;
  height: number;
}

/** A screen in logical pixels; `x`/`y` is the monitor's origin on the desktop (0 when absent). */
export interface ScreenArea extends LogicalDimensions {
  x?: number;
  y?: number;
}

export type DiffSegmentKind = "equal" | "removed" | "added";

/** One proposed edit of a voice-edit confirmation, as the preview shows it. */
export interface EditPreviewItem {
  index: number;
  kind: "insert" | "delete" | "replace" | (string & {});
  context: string;
  contextTruncated: boolean;
  contextAfter: string;
  contextAfterTruncated: boolean;
  segments: { kind: DiffSegmentKind; text: string }[];
  /** The passage is not in the captured text: this edit will not be written. */
  notFound?: boolean;
}

/** Payload of `tolvek:deep-text`: a plain string is a non-sticky message. */
export type DeepTextNotice =
  | string
  | {
      message: string;
      sticky: boolean;
      detail?: string;
      edits?: EditPreviewItem[];
      container?: LogicalDimensions;
    };

export const OVERLAY_EVENTS = {
  state: "tolvek:state",
  level: "tolvek:level",
  modeNotify: "tolvek:mode-notify",
  error: "tolvek:error",
  deepText: "tolvek:deep-text",
  deepTextCollapse: "tolvek:deep-text-collapse",
  /** Main → overlay: lay out this preview off screen ({@link PreviewMeasureRequest}). */
  previewMeasure: "tolvek:preview-measure",
  /** Overlay → main: the height the preview card takes ({@link PreviewHeight}). */
  previewHeight: "tolvek:preview-height",
} as const;

/** A preview to measure before the window grows: the card's content in a window of `container`. */
export interface PreviewMeasureRequest {
  id: number;
  message: string;
  edits: EditPreviewItem[];
  container: LogicalDimensions;
}

/** The overlay page's answer to the request `id`, in logical pixels. */
export interface PreviewHeight {
  id: number;
  height: number;
}

export const OVERLAY_WINDOW_LABEL = "overlay";
