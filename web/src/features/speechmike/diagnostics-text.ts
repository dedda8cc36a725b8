// The SpeechMike diagnostics as the settings show them and as the user
// copies them for support.
import type { HidInterfaceEntry, SpeechMikeDiagnostics } from "./adapter";
import { formatHex16, type SpeechMikeButton } from "./reports";

export const SPEECHMIKE_BUTTON_LABELS: readonly (readonly [SpeechMikeButton, string])[] = [
  ["record", "Record (enregistrer)"],
  ["eol", "EOL / ■ (fin)"],
  ["play", "Play"],
  ["stop", "Stop"],
  ["insert", "Insert / Overwrite"],
  ["rewind", "Retour rapide"],
  ["forward", "Avance rapide"],
  ["instruction", "Instruction"],
  ["command", "Commande"],
  ["f1", "F1"],
  ["f2", "F2"],
  ["f3", "F3"],
  ["f4", "F4"],
];

export const SPEECHMIKE_ACTION_LABELS = {
  none: "— Aucune",
  pushToTalk: "Push-to-talk (maintenir)",
  toggleDictation: "Dictée continue (toggle)",
  switchMode: "Basculer Dictée / Assistant",
  confirmEdit: "Accepter la modification (preview)",
  cancelEdit: "Annuler la modification (preview)",
} as const;

export type SpeechMikeButtonAction = keyof typeof SPEECHMIKE_ACTION_LABELS;

/** A stored action the device buttons do not offer reads as "none". */
export function speechMikeButtonAction(stored: string | undefined): SpeechMikeButtonAction {
  return stored !== undefined && Object.hasOwn(SPEECHMIKE_ACTION_LABELS, stored) ? (stored as SpeechMikeButtonAction) : "none";
}

export const NO_PHILIPS_DEVICE_TEXT = "Aucun périphérique Philips vu à l’énumération.";

export const ids = (entry: { vendorId: number; productId: number }) => `${formatHex16(entry.vendorId)}:${formatHex16(entry.productId)}`;
export const usageOf = (entry: { usagePage: number; usage: number }) => `${formatHex16(entry.usagePage)}/${entry.usage}`;

export function diagnosticText(diagnostics: SpeechMikeDiagnostics, desktop: boolean): string {
  const { opened } = diagnostics;
  const listened = (entry: HidInterfaceEntry) => `  · ${usageOf(entry)} (${formatHex16(entry.productId)}) path=${entry.path}`;
  const lines = [
    "Velkaro Tolvek — diagnostic SpeechMike",
    `Statut: ${diagnostics.status}`,
    `Plateforme: ${desktop ? "desktop (hidapi)" : "web (WebHID)"}`,
    `Collection vendeur ouverte: ${opened ? `${ids(opened)} usage=${usageOf(opened)} path=${opened.path}` : "aucune"}`,
    "Collections écoutées:",
    ...(diagnostics.listening.length > 0 ? diagnostics.listening.map(listened) : ["  aucune"]),
    `Rapports bruts reçus: ${diagnostics.reportsReceived}`,
    `Dernier rapport: ${diagnostics.lastReportHex ?? "aucun"}${diagnostics.lastReportSource ? ` (source ${diagnostics.lastReportSource})` : ""}`,
    `Dernière bascule: ${diagnostics.lastSwitch ?? "aucune"}`,
    "",
    "Périphériques Philips vus:",
    ...(diagnostics.devices.length > 0
      ? diagnostics.devices.map(
          (device) =>
            `- ${ids(device)} usage=${usageOf(device)} ${device.product ? `« ${device.product} » ` : ""}→ ${device.supported ? "OK" : "rejeté"} (${device.reason})`,
        )
      : [`- ${NO_PHILIPS_DEVICE_TEXT}`]),
  ];
  return `${lines.join("\n")}\n`;
}
