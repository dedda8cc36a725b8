import type { LogicalDimensions, OverlayPosition, ScreenArea, WorkAreaInsets } from "./types";
import { ZERO_INSETS } from "./types";

// Where a floating window goes on its screen. Shared by the overlay and the
// ambient widget.

export const OVERLAY_SIZE: Readonly<LogicalDimensions> = Object.freeze({ width: 260, height: 64 });
export const OVERLAY_MARGIN = 24;
export const PREVIEW_MAX_WIDTH = 640;
export const PREVIEW_HEIGHT_SHARE = 0.75;
export const DEFAULT_CONFIRM_CONTAINER: Readonly<LogicalDimensions> = Object.freeze({ width: 640, height: 560 });

export type VerticalPlace = "top" | "center" | "bottom";
export type HorizontalPlace = "left" | "center" | "right";

/** The two parts of a position; any word other than the known edges reads as centre. */
export function splitPosition(position: OverlayPosition | string): { vertical: VerticalPlace; horizontal: HorizontalPlace } {
  const [verticalWord = "", horizontalWord = ""] = String(position).split("-");
  return {
    vertical: verticalWord === "top" || verticalWord === "bottom" ? verticalWord : "center",
    horizontal: horizontalWord === "left" || horizontalWord === "right" ? horizontalWord : "center",
  };
}

// Halves go upward (552.5 → 553).
const roundHalfUp = (value: number) => Math.floor(value + 0.5);

/**
 * The logical top-left corner of a window of `size` at `position` on `screen`.
 * The monitor's origin is added last, so that the window lands on the monitor
 * that was measured and not on the desktop's first one.
 */
export function computeWindowPosition(
  position: OverlayPosition | string,
  screen: ScreenArea,
  size: LogicalDimensions = OVERLAY_SIZE,
  margin: number = OVERLAY_MARGIN,
  insets: WorkAreaInsets = ZERO_INSETS,
): { x: number; y: number } {
  const { vertical, horizontal } = splitPosition(position);
  const { width: W, height: H } = screen;
  const { width: w, height: h } = size;
  const x =
    horizontal === "left"
      ? insets.left + margin
      : horizontal === "right"
        ? W - insets.right - margin - w
        : (insets.left + (W - insets.right) - w) / 2;
  const y =
    vertical === "top"
      ? insets.top + margin
      : vertical === "bottom"
        ? H - insets.bottom - margin - h
        : (insets.top + (H - insets.bottom) - h) / 2;
  const clampedX = Math.max(0, Math.min(x, W - w));
  const clampedY = Math.max(0, Math.min(y, H - h));
  return { x: roundHalfUp(clampedX + (screen.x ?? 0)), y: roundHalfUp(clampedY + (screen.y ?? 0)) };
}

/** The enlarged size of the card while a voice-edit preview is shown. */
export function confirmContainerSize(screen: LogicalDimensions, margin: number = OVERLAY_MARGIN): LogicalDimensions {
  const width = Math.min(Math.max(OVERLAY_SIZE.width, PREVIEW_MAX_WIDTH), Math.max(OVERLAY_SIZE.width, screen.width - 2 * margin));
  const height = Math.min(
    Math.max(OVERLAY_SIZE.height, PREVIEW_HEIGHT_SHARE * screen.height),
    Math.max(OVERLAY_SIZE.height, screen.height - 2 * margin),
  );
  return { width: roundHalfUp(width), height: roundHalfUp(height) };
}
