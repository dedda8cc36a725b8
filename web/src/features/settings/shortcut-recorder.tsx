import { useEffect, useId, useRef, useState } from "react";
import { Icon, mergeClasses } from "@/shared/ui";
import { shortcutFailureStore, shortcutRecorderStore } from "./shortcut-stores";
import {
  SHORTCUT_ACTIONS,
  SHORTCUT_LABELS,
  acceleratorFromEvent,
  isGlobalShortcutAction,
  isReservedAccelerator,
  type ShortcutAction,
} from "./shortcuts";
import { settingsStore } from "./settings-store";

export interface ShortcutRecorderProps {
  value: string;
  onChange: (accelerator: string) => void;
  usedShortcuts?: readonly string[];
  "aria-label"?: string;
}

export function ShortcutRecorder({ value, onChange, usedShortcuts = [], "aria-label": ariaLabel }: ShortcutRecorderProps) {
  const id = useId();
  const buttonRef = useRef<HTMLButtonElement>(null);
  const recording = shortcutRecorderStore((s) => s.activeId === id);
  const [conflict, setConflict] = useState(false);
  // The key press that completes a capture may also "click" the focused
  // button (Enter, Space); that click must not start a new capture.
  const justAccepted = useRef(false);
  const latest = useRef({ onChange, usedShortcuts });
  latest.current = { onChange, usedShortcuts };

  useEffect(() => {
    if (!recording) {
      setConflict(false);
      return;
    }
    const stop = () => shortcutRecorderStore.getState().stopRecording(id);
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.key === "Escape") {
        stop();
        return;
      }
      const accelerator = acceleratorFromEvent(event);
      if (!accelerator) return;
      if (latest.current.usedShortcuts.includes(accelerator)) {
        setConflict(true);
        return;
      }
      justAccepted.current = true;
      setTimeout(() => {
        justAccepted.current = false;
      }, 0);
      latest.current.onChange(accelerator);
      stop();
    };
    const onPointerDown = (event: PointerEvent) => {
      if (buttonRef.current && event.target instanceof Node && buttonRef.current.contains(event.target)) return;
      stop();
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("pointerdown", onPointerDown, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("pointerdown", onPointerDown, true);
    };
  }, [recording, id]);

  useEffect(() => () => shortcutRecorderStore.getState().stopRecording(id), [id]);

  const start = () => {
    if (justAccepted.current) return;
    buttonRef.current?.focus();
    setConflict(false);
    shortcutRecorderStore.getState().startRecording(id);
  };

  return (
    <button
      ref={buttonRef}
      type="button"
      aria-label={ariaLabel}
      onClick={start}
      className={mergeClasses(
        "inline-flex h-9 min-w-[9rem] items-center justify-center rounded-lg border px-3 font-mono text-sm transition-colors",
        recording ? "border-primary ring-2 ring-primary/30" : "border-border bg-card hover:bg-muted",
        conflict && "border-destructive text-destructive ring-destructive/30",
      )}
    >
      {recording ? (conflict ? "Déjà utilisé…" : "Appuyez...") : value}
    </button>
  );
}

const RESERVED_WARNING =
  "Cette combinaison est réservée par le bureau (GNOME, KDE ou Xfce : bureaux virtuels, verrouillage, source de saisie…) : le raccourci global risque de ne jamais se déclencher. Choisissez une autre combinaison.";

export interface ShortcutFieldProps {
  action: ShortcutAction;
  label?: string;
  hideLabel?: boolean;
}

export function ShortcutField({ action, label, hideLabel = false }: ShortcutFieldProps) {
  const shortcuts = settingsStore((s) => s.shortcuts);
  const setShortcut = settingsStore((s) => s.setShortcut);
  const failure = shortcutFailureStore((s) => s.failures[action]);
  const text = label ?? SHORTCUT_LABELS[action];
  const value = shortcuts[action];
  const global = isGlobalShortcutAction(action);
  const used = SHORTCUT_ACTIONS.filter((other) => other !== action).map((other) => shortcuts[other]);
  return (
    <div className="flex items-center justify-between gap-4 py-2">
      {hideLabel ? null : <span className="text-sm">{text}</span>}
      <div className="flex items-center gap-2">
        {global && failure ? (
          <span className="text-destructive">
            <Icon icon="triangle-exclamation" title={`Raccourci non actif : ${failure}`} />
          </span>
        ) : null}
        {global && isReservedAccelerator(value) ? (
          <span className="text-gold">
            <Icon icon="triangle-exclamation" title={RESERVED_WARNING} />
          </span>
        ) : null}
        <ShortcutRecorder
          value={value}
          onChange={(accelerator) => setShortcut(action, accelerator)}
          usedShortcuts={used}
          aria-label={text}
        />
      </div>
    </div>
  );
}
