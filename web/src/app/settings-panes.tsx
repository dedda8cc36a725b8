import type { ComponentType } from "react";
import { FeedbackPane } from "@/features/feedback";
import { onboardingStore } from "@/features/onboarding";
import { applyPosition, setDockVisible } from "@/features/overlay";
import { useAudioInputDevices } from "@/features/recognition";
import { AudioDevicesSettings } from "@/features/speechmike";
import {
  AppearancePane,
  DockPane,
  LanguagePane,
  MicrophonePane,
  OverlayPane,
  ProfilePane,
  ShortcutsPane,
  SoundsPane,
  type SettingsPaneMap,
  type SettingsPaneProps,
} from "@/features/settings";
import { UpdatesPane } from "@/features/updates";

// Blocks that arrive with the features that own them. Until a feature
// provides its block, the place stays empty.
/** The ambient widget's settings, for the "Widget ambiante" pane. */
const AMBIENT_WIDGET_BLOCK: ComponentType<SettingsPaneProps> | undefined = undefined;
/** The journal of voice edits, under the overlay pane. */
const DEEP_TEXT_DIAGNOSTICS_BLOCK: ComponentType | undefined = undefined;

function AppearanceSettings(props: SettingsPaneProps) {
  return <AppearancePane {...props} onReplayGuide={() => onboardingStore.getState().replay()} />;
}

/** The "SpeechMike" pane: the SpeechMike part of the audio devices settings. */
function SpeechMikeSettings() {
  return <AudioDevicesSettings show="speechmike" />;
}

function MicrophoneSettings(props: SettingsPaneProps) {
  return <MicrophonePane {...props} microphones={useAudioInputDevices()} />;
}

function OverlaySettings(props: SettingsPaneProps) {
  return <OverlayPane {...props} onPositionChange={(position, adaptToDock) => void applyPosition(position, adaptToDock)} diagnostics={DEEP_TEXT_DIAGNOSTICS_BLOCK} />;
}

function DockSettings(props: SettingsPaneProps) {
  return <DockPane {...props} onShowInDockChange={(visible) => void setDockVisible(visible)} />;
}

function FeedbackSettings({ surface, onClose }: SettingsPaneProps) {
  return <FeedbackPane surface={surface} onBack={onClose} />;
}

export const SETTINGS_PANE_MAP: SettingsPaneMap = {
  shortcuts: ShortcutsPane,
  appearance: AppearanceSettings,
  language: LanguagePane,
  sounds: SoundsPane,
  updates: UpdatesPane,
  microphone: MicrophoneSettings,
  speechmike: SpeechMikeSettings,
  overlay: OverlaySettings,
  widget: AMBIENT_WIDGET_BLOCK,
  dock: DockSettings,
  profile: ProfilePane,
  feedback: FeedbackSettings,
};
