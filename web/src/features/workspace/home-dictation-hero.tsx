import type { Ref } from "react";
import { ModeSwitch } from "@/features/dictation";
import { mergeClasses } from "@/shared/ui";
import { RenderPreview } from "./render-preview";
import { RENDER_PREVIEW, type HomeDictationMode } from "./texts";

export interface HomeDictationHeroProps {
  mode: HomeDictationMode;
  locked: boolean;
  onSwitchMode: () => void;
  switchModeShortcut: string;
  pushToTalkShortcut: string;
  heroRef: Ref<HTMLDivElement>;
  orbSlotRef: Ref<HTMLDivElement>;
}

export function HomeDictationHero({
  mode,
  locked,
  onSwitchMode,
  switchModeShortcut,
  pushToTalkShortcut,
  heroRef,
  orbSlotRef,
}: HomeDictationHeroProps) {
  const preview = RENDER_PREVIEW[mode];
  return (
    <div
      ref={heroRef}
      data-testid="home-dictation-hero"
      className={mergeClasses("home-hero sticky top-0 z-10 flex flex-col items-center bg-card pb-3 pt-2", locked && "opacity-70")}
    >
      <ModeSwitch mode={mode} onSwitch={onSwitchMode} locked={locked} shortcutHint={switchModeShortcut} />
      {locked ? (
        <p data-testid="mode-locked-note" className="text-center text-xs text-muted-foreground">
          Mode fixé pour la dictée en cours. Faites « Nouvelle dictée » pour en changer.
        </p>
      ) : null}
      <RenderPreview
        className="home-hero-preview w-full max-w-xl"
        input={preview.input}
        caption={preview.caption}
        output={preview.output}
      />
      <div ref={orbSlotRef} data-testid="home-orb-slot" className="home-orb-slot" />
      <div className="home-hero-ready flex flex-col items-center text-center">
        <p className="text-sm font-medium">Prêt à dicter</p>
        <p className="text-xs text-muted-foreground">Cliquez, ou maintenez {pushToTalkShortcut}</p>
      </div>
    </div>
  );
}
