import { DeepTextDiagnostics } from "@/features/deep-text";
import { FeedbackPane } from "@/features/feedback";
import { onboardingStore } from "@/features/onboarding";
import { PairedPhonesList } from "@/features/remote";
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
  WidgetPane,
  type SettingsPaneMap,
  type SettingsPaneProps,
} from "@/features/settings";
import { UpdatesPane } from "@/features/updates";
import { authStore } from "@/shared/session";
import { applyAmbientWidgetPosition, hideAmbientWidget, showAmbientWidget } from "@/features/widget";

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
  return (
    <OverlayPane
      {...props}
      onPositionChange={(position, adaptToDock) => void applyPosition(position, adaptToDock)}
      diagnostics={DeepTextDiagnostics}
    />
  );
}

function WidgetSettings(props: SettingsPaneProps) {
  return (
    <WidgetPane
      {...props}
      onShow={(position) => void showAmbientWidget({ position, forcePosition: true })}
      onHide={() => void hideAmbientWidget()}
      onPositionChange={(position) => void applyAmbientWidgetPosition(position)}
    />
  );
}

function DockSettings(props: SettingsPaneProps) {
  return <DockPane {...props} onShowInDockChange={(visible) => void setDockVisible(visible)} />;
}

/** The account pane; on a computer signed in, with the phones paired with it, each one revocable. */
function ProfileSettings(props: SettingsPaneProps) {
  const signedIn = authStore((state) => state.isAuthenticated);
  return (
    <div className="grid gap-6">
      <ProfilePane {...props} />
      {signedIn && props.surface !== "mobile" ? <PairedPhonesList /> : null}
    </div>
  );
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
  widget: WidgetSettings,
  dock: DockSettings,
  profile: ProfileSettings,
  feedback: FeedbackSettings,
};
