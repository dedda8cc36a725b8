import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { Icon, mergeClasses } from "@/shared/ui";
import { formatPlayerTime, waveValues } from "./audio-wave";
import type { HistoryEntry } from "./entry";
import { audioRetentionLabel, hasPlayableAudio } from "./kept-audio";

export interface HistoryAudioPlayerProps {
  entry: HistoryEntry;
  variant?: "full" | "compact";
  now?: Date | number;
  showTtl?: boolean;
  className?: string;
}

const BAR_HEIGHT_PX = { full: 38, compact: 30 } as const;
const SEEK_KEY_STEP = 5;

const usable = (seconds: number | null | undefined) =>
  typeof seconds === "number" && Number.isFinite(seconds) && seconds > 0 ? seconds : 0;

/** The kept audio of a history record: play, pause, seek on the wave, and how long it is kept. */
export function HistoryAudioPlayer({ entry, variant = "full", now = Date.now(), showTtl = true, className }: HistoryAudioPlayerProps) {
  const audio = useRef<HTMLAudioElement>(null);
  const playable = hasPlayableAudio(entry, now);
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(0);
  const [mediaDuration, setMediaDuration] = useState(0);
  const bars = useMemo(() => waveValues(entry.id), [entry.id]);

  useEffect(() => {
    setPlaying(false);
    setPosition(0);
    setMediaDuration(0);
  }, [entry.id, entry.audioUrl]);

  const duration = mediaDuration || usable(entry.durationSeconds);
  const progress = duration > 0 ? Math.min(1, position / duration) : 0;

  const toggle = () => {
    const element = audio.current;
    if (!element || !playable) return;
    if (!element.paused) {
      element.pause();
      return;
    }
    void Promise.resolve(element.play()).then(
      () => setPlaying(true),
      () => setPlaying(false),
    );
  };

  const seekTo = (fraction: number) => {
    const element = audio.current;
    if (!element || !playable || duration <= 0) return;
    const clamped = Math.min(1, Math.max(0, fraction));
    element.currentTime = clamped * duration;
    setPosition(clamped * duration);
  };

  const onWaveClick = (event: MouseEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    if (box.width > 0) seekTo((event.clientX - box.left) / box.width);
  };

  const onWaveKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "ArrowRight" || event.key === "ArrowUp") seekTo(progress + SEEK_KEY_STEP / 100);
    else if (event.key === "ArrowLeft" || event.key === "ArrowDown") seekTo(progress - SEEK_KEY_STEP / 100);
    else return;
    event.preventDefault();
  };

  const label = playing ? "Mettre en pause" : playable ? "Écouter l’audio en cache" : "Audio supprimé";
  const time = variant === "full" || playing ? `${formatPlayerTime(position)} / ${formatPlayerTime(duration)}` : formatPlayerTime(duration);
  const height = BAR_HEIGHT_PX[variant];

  return (
    // The player sits inside clickable rows: its clicks and keys stay its own.
    <div
      data-testid={variant === "full" ? "hist-player" : "hist-player-compact"}
      className={mergeClasses("flex flex-col gap-1", className)}
      onClick={(event) => event.stopPropagation()}
      onKeyDown={(event) => event.stopPropagation()}
    >
      <div className="flex items-center gap-2">
        {playable ? (
          <audio
            ref={audio}
            src={entry.audioUrl}
            preload="metadata"
            onLoadedMetadata={(event) => {
              const known = usable(event.currentTarget.duration);
              if (known) setMediaDuration(known);
            }}
            onDurationChange={(event) => {
              const known = usable(event.currentTarget.duration);
              if (known) setMediaDuration(known);
            }}
            onTimeUpdate={(event) => setPosition(event.currentTarget.currentTime)}
            onPlay={() => setPlaying(true)}
            onPause={() => setPlaying(false)}
            onEnded={(event) => {
              event.currentTarget.currentTime = 0;
              setPosition(0);
              setPlaying(false);
            }}
          />
        ) : null}
        <button
          type="button"
          data-testid="hist-player-toggle"
          aria-label={label}
          title={label}
          disabled={!playable}
          onClick={toggle}
          className={mergeClasses(
            "inline-flex shrink-0 items-center justify-center rounded-full bg-primary text-primary-foreground disabled:cursor-not-allowed disabled:bg-muted disabled:text-muted-foreground",
            variant === "full" ? "h-9 w-9" : "h-7 w-7 text-xs",
          )}
        >
          <Icon icon={playing ? "fa-solid fa-pause" : "fa-solid fa-play"} />
        </button>
        <div
          className="relative flex flex-1 items-center gap-[3px]"
          style={{ height }}
          onClick={onWaveClick}
          {...(playable
            ? {
                role: "slider",
                tabIndex: 0,
                "aria-label": "Position de lecture",
                "aria-valuemin": 0,
                "aria-valuemax": 100,
                "aria-valuenow": Math.round(progress * 100),
                onKeyDown: onWaveKey,
              }
            : { "aria-hidden": true })}
        >
          {bars.map((value, i) => (
            <span
              key={i}
              className={mergeClasses(
                "w-[3px] flex-1 rounded-full",
                playable && i / bars.length < progress ? "bg-primary" : "bg-muted-foreground/40",
              )}
              style={{ height: Math.round(height * value) }}
            />
          ))}
          {playable ? (
            <span
              className="absolute top-0 bottom-0 w-[2px] rounded bg-primary"
              style={{ left: `${progress * 100}%` }}
              aria-hidden="true"
            />
          ) : null}
        </div>
        <span className="shrink-0 text-xs tabular-nums text-muted-foreground">{time}</span>
      </div>
      {showTtl ? (
        <span data-testid="hist-audio-ttl" className="text-xs text-muted-foreground">
          {audioRetentionLabel(entry, now)}
        </span>
      ) : null}
    </div>
  );
}
