// The settings block of the audio devices: the microphone, the SpeechMike's
// state, what each of its buttons does, and the diagnostics for support.
import { useCallback, useEffect, useState } from "react";
import { useAudioInputDevices } from "@/features/recognition";
import { settingsStore } from "@/features/settings";
import { isDesktopApp } from "@/shared/session";
import { Button, Icon, mergeClasses } from "@/shared/ui";
import { EMPTY_SPEECHMIKE_DIAGNOSTICS, type SpeechMikeConnectionStatus, type SpeechMikeDiagnostics } from "./adapter";
import {
  diagnosticText,
  ids,
  NO_PHILIPS_DEVICE_TEXT,
  SPEECHMIKE_ACTION_LABELS,
  SPEECHMIKE_BUTTON_LABELS,
  speechMikeButtonAction,
  usageOf,
  type SpeechMikeButtonAction,
} from "./diagnostics-text";
import { getSpeechMikeAdapter, isSpeechMikeSupported } from "./get-adapter";
import { BROWSER_MODE_PRODUCT_ID } from "./reports";
import { speechMikeStore } from "./store";

export interface AudioDevicesSettingsProps {
  show?: "microphone" | "speechmike" | "both";
}

const DIAGNOSTIC_POLL_MS = 1000;
const COPIED_MS = 1500;

function statusLabel(status: SpeechMikeConnectionStatus, model: string | null): string {
  if (status === "connected") return model ?? "SpeechMike connecté";
  if (status === "connected-browser") return "SpeechMike détecté — mode Navigateur (boutons inactifs)";
  if (status === "wrong-mode") return "SpeechMike détecté — mauvais mode";
  if (status === "permission") return "SpeechMike détecté — permission requise";
  return "Aucun SpeechMike détecté";
}

function dotClass(status: SpeechMikeConnectionStatus): string {
  if (status === "connected") return "bg-success";
  if (status === "none") return "bg-muted-foreground/40";
  return "bg-amber-500";
}

async function copy(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (error) {
    console.error("[speechmike] copie du diagnostic échouée", error);
    return false;
  }
}

function MicrophoneBlock() {
  const { devices } = useAudioInputDevices();
  const selected = settingsStore((state) => state.audioInputDeviceId);
  return (
    <section data-testid="audio-devices-microphone" className="space-y-2">
      <h3 className="flex items-center gap-2 text-sm font-semibold">
        <Icon icon="microphone" /> Microphone
      </h3>
      <select
        data-testid="audio-devices-microphone-select"
        className="w-full rounded-md border border-border bg-card px-3 py-2 text-sm"
        value={selected ?? ""}
        onChange={(event) => settingsStore.getState().setAudioInputDevice(event.target.value === "" ? null : event.target.value)}
      >
        <option value="">Microphone par défaut</option>
        {devices.map((device) => (
          <option key={device.deviceId} value={device.deviceId}>
            {device.label || `Microphone ${device.deviceId.slice(0, 8)}`}
          </option>
        ))}
      </select>
      <p className="text-xs text-muted-foreground">Compatible Philips SpeechMike et tout microphone USB/Bluetooth.</p>
    </section>
  );
}

function Diagnostics({ desktop }: { desktop: boolean }) {
  const status = speechMikeStore((state) => state.status);
  const [diagnostics, setDiagnostics] = useState<SpeechMikeDiagnostics>(EMPTY_SPEECHMIKE_DIAGNOSTICS);
  const [copied, setCopied] = useState<"full" | "short" | null>(null);

  const refresh = useCallback(async () => {
    try {
      setDiagnostics(await getSpeechMikeAdapter().getDiagnostics());
    } catch (error) {
      console.error("[speechmike] diagnostic échoué", error);
    }
  }, []);

  useEffect(() => {
    void refresh();
    const timer = setInterval(() => void refresh(), DIAGNOSTIC_POLL_MS);
    return () => clearInterval(timer);
  }, [refresh, status]);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(null), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const copyAs = async (which: "full" | "short") => {
    if (await copy(diagnosticText(diagnostics, desktop))) setCopied(which);
  };

  const { opened } = diagnostics;
  const alsoHeard = opened
    ? diagnostics.listening.filter((entry) => entry.usagePage !== opened.usagePage || entry.usage !== opened.usage).map(usageOf)
    : [];
  return (
    <div data-testid="speechmike-diagnostics" className="space-y-2 rounded-md border border-border p-3 text-xs">
      <p className="text-muted-foreground">
        En cas de boutons inertes : APPUYEZ sur un bouton du dictaphone et regardez « Rapports reçus » monter, puis cliquez sur « Copier le
        diagnostic » et transmettez-le.{desktop ? "" : " (Web : limité aux appareils déjà autorisés.)"}
      </p>
      <Button
        data-testid="speechmike-diagnostics-copy-full"
        variant="outline"
        size="sm"
        className="w-full"
        onClick={() => void copyAs("full")}
      >
        {copied === "full" ? "Diagnostic copié !" : "Copier le diagnostic complet"}
      </Button>
      <div data-testid="speechmike-diagnostics-summary" className="space-y-0.5 font-mono">
        <div>Collection vendeur : {opened ? `${ids(opened)} · ${usageOf(opened)}` : "aucune"}</div>
        {diagnostics.listening.length > 1 ? <div>Écoute aussi : {alsoHeard.join(", ")}</div> : null}
        <div>Rapports reçus : {diagnostics.reportsReceived}</div>
        <div>
          Dernier rapport : {diagnostics.lastReportHex ?? "—"}
          {diagnostics.lastReportSource ? ` (${diagnostics.lastReportSource})` : ""}
        </div>
        {diagnostics.lastSwitch ? <div>Dernière bascule : {diagnostics.lastSwitch}</div> : null}
      </div>
      <ul data-testid="speechmike-diagnostics-devices" className="space-y-1">
        {diagnostics.devices.length === 0 ? (
          <li>{NO_PHILIPS_DEVICE_TEXT}</li>
        ) : (
          diagnostics.devices.map((device, index) => (
            <li key={index}>
              <div className="flex items-center gap-2 font-mono">
                <span className={mergeClasses("h-2 w-2 rounded-full", device.supported ? "bg-success" : "bg-amber-500")} />
                {ids(device)} · {usageOf(device)}
                {device.product ? ` « ${device.product} »` : ""}
              </div>
              <div className="pl-4 text-muted-foreground">{device.reason}</div>
            </li>
          ))
        )}
      </ul>
      <div className="flex gap-2">
        <Button data-testid="speechmike-diagnostics-refresh" variant="ghost" size="sm" onClick={() => void refresh()}>
          Rafraîchir
        </Button>
        <Button data-testid="speechmike-diagnostics-copy" variant="ghost" size="sm" onClick={() => void copyAs("short")}>
          {copied === "short" ? "Copié" : "Copier"}
        </Button>
      </div>
    </div>
  );
}

function SpeechMikeBlock() {
  const { status, connected, model, productId, message } = speechMikeStore();
  const deviceButtons = settingsStore((state) => state.deviceButtons);
  const desktop = isDesktopApp();
  const webHid = !desktop && isSpeechMikeSupported();
  const [connecting, setConnecting] = useState(false);
  const [switching, setSwitching] = useState(false);
  const [showDiagnostics, setShowDiagnostics] = useState(false);

  const connect = async () => {
    setConnecting(true);
    try {
      speechMikeStore.getState().setDetection(await getSpeechMikeAdapter().start({ interactive: true }));
    } catch (error) {
      console.error("[speechmike] connexion manuelle échouée", error);
    } finally {
      setConnecting(false);
    }
  };

  const switchToHid = async () => {
    setSwitching(true);
    try {
      await getSpeechMikeAdapter().switchToHidMode();
    } catch (error) {
      console.error("[speechmike] bascule en mode HID échouée", error);
    } finally {
      setSwitching(false);
    }
  };

  const warning = (status === "wrong-mode" || status === "permission" || status === "connected-browser") && message;
  return (
    <section data-testid="audio-devices-speechmike" className="space-y-3">
      <div className="flex items-center justify-between">
        <h3 className="flex items-center gap-2 text-sm font-semibold">
          <Icon icon="microphone-lines" /> Dictaphone (Philips SpeechMike)
        </h3>
        {connected ? (
          <Button
            data-testid="speechmike-reset-buttons"
            variant="ghost"
            size="sm"
            onClick={() => settingsStore.getState().resetDeviceButtons()}
          >
            Réinitialiser
          </Button>
        ) : null}
      </div>
      <div data-testid="speechmike-status" data-status={status} className="flex items-center gap-2 text-sm">
        <span className={mergeClasses("h-2.5 w-2.5 rounded-full", dotClass(status))} />
        <span>{statusLabel(status, model)}</span>
        {webHid ? (
          <Button data-testid="speechmike-connect" variant="outline" size="sm" disabled={connecting} onClick={() => void connect()}>
            {connecting ? "Connexion…" : connected ? "Reconnecter" : "Connecter"}
          </Button>
        ) : null}
      </div>
      {warning ? (
        <div data-testid="speechmike-warning" className="flex gap-2 rounded-md border border-amber-500/40 bg-amber-500/10 p-2 text-xs">
          <Icon icon={status === "permission" ? "lock" : "triangle-exclamation"} />
          <span>{message}</span>
        </div>
      ) : null}
      {connected && productId === BROWSER_MODE_PRODUCT_ID ? (
        <div data-testid="speechmike-browser-mode" className="space-y-2 text-xs">
          <p>
            Dictaphone en mode Navigateur : les boutons risquent de ne pas répondre. La bascule automatique en mode Event/HID n’a pas abouti
            — relancez-la manuellement.
          </p>
          <Button data-testid="speechmike-switch-hid" variant="outline" size="sm" disabled={switching} onClick={() => void switchToHid()}>
            {switching ? "Bascule…" : "Passer en mode HID"}
          </Button>
        </div>
      ) : null}
      {!desktop && !webHid ? (
        <p className="text-xs text-muted-foreground">
          Le pilotage des boutons du dictaphone dans le navigateur nécessite Chrome ou Edge (WebHID).
        </p>
      ) : null}
      {desktop && status === "none" ? (
        <p className="text-xs text-muted-foreground">
          Détection automatique au branchement. Un SpeechMike en mode « Navigateur » est basculé automatiquement en mode « Event / HID »
          (aucune action requise).
        </p>
      ) : null}
      {connected ? (
        <div data-testid="speechmike-buttons" className="space-y-1">
          {SPEECHMIKE_BUTTON_LABELS.map(([button, label]) => (
            <label key={button} className="flex items-center justify-between gap-3 text-sm">
              <span>{label}</span>
              <select
                data-testid={`speechmike-button-${button}`}
                className="rounded-md border border-border bg-card px-2 py-1 text-sm"
                value={speechMikeButtonAction(deviceButtons[button])}
                onChange={(event) => settingsStore.getState().setDeviceButton(button, event.target.value as SpeechMikeButtonAction)}
              >
                {Object.entries(SPEECHMIKE_ACTION_LABELS).map(([action, text]) => (
                  <option key={action} value={action}>
                    {text}
                  </option>
                ))}
              </select>
            </label>
          ))}
        </div>
      ) : null}
      <Button data-testid="speechmike-diagnostics-toggle" variant="link" size="sm" onClick={() => setShowDiagnostics((shown) => !shown)}>
        {showDiagnostics ? "Masquer le diagnostic" : "Diagnostic du dictaphone"}
      </Button>
      {showDiagnostics ? <Diagnostics desktop={desktop} /> : null}
    </section>
  );
}

export function AudioDevicesSettings({ show = "both" }: AudioDevicesSettingsProps) {
  return (
    <div data-testid="audio-devices-settings" className="space-y-6">
      {show !== "speechmike" ? <MicrophoneBlock /> : null}
      {show !== "microphone" ? <SpeechMikeBlock /> : null}
    </div>
  );
}
