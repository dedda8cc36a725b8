import { useRef, type MouseEvent, type PointerEvent } from "react";

// How an orb button is pressed. Without press callbacks it is a plain button;
// with them it is hold-to-talk: the primary pointer button held down is the
// press, and anything that takes the pointer or the focus away cancels it.

export interface OrbPressCallbacks {
  onPressStart?: () => void;
  onPressEnd?: () => void;
  onPressCancel?: () => void;
}

export interface OrbPressHandlers {
  onClick: (event: MouseEvent<HTMLButtonElement>) => void;
  onPointerDown?: (event: PointerEvent<HTMLButtonElement>) => void;
  onPointerUp?: (event: PointerEvent<HTMLButtonElement>) => void;
  onPointerCancel?: () => void;
  onLostPointerCapture?: () => void;
  onBlur?: () => void;
}

const PRIMARY_BUTTON = 0;

export function useOrbPress(onClick: (() => void) | undefined, press: OrbPressCallbacks): OrbPressHandlers {
  const pressed = useRef(false);
  const latest = useRef({ onClick, press });
  latest.current = { onClick, press };

  if (!press.onPressStart) return { onClick: () => latest.current.onClick?.() };

  const cancel = () => {
    if (!pressed.current) return;
    pressed.current = false;
    latest.current.press.onPressCancel?.();
  };

  return {
    onPointerDown(event) {
      if (event.button !== PRIMARY_BUTTON || pressed.current) return;
      pressed.current = true;
      try {
        event.currentTarget.setPointerCapture?.(event.pointerId);
      } catch {
        // A pointer the page cannot capture still presses the orb.
      }
      latest.current.press.onPressStart?.();
    },
    onPointerUp(event) {
      if (event.button !== PRIMARY_BUTTON || !pressed.current) return;
      pressed.current = false;
      latest.current.press.onPressEnd?.();
    },
    onPointerCancel: cancel,
    onLostPointerCapture: cancel,
    onBlur: cancel,
    onClick(event) {
      // A pointer's click follows its own down and up; only the keyboard's
      // click (no pointer, detail 0) is a press of its own.
      if (event.detail !== 0 || pressed.current) return;
      latest.current.press.onPressStart?.();
      latest.current.press.onPressEnd?.();
    },
  };
}
