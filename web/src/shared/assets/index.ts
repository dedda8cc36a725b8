// The mascot pictures, drawn for this application by scripts/make-pictures.sh.
// Imported by URL so that each becomes a hashed file under /assets/.
import guardCut from "./mascot/fenno-guard-cut.webp";
import inviteCut from "./mascot/fenno-invite-cut.webp";
import modeAmbianteCut from "./mascot/fenno-mode-ambiante-cut.webp";
import modeAmbianteThumb from "./mascot/fenno-mode-ambiante-thumb.webp";
import modeAssistantCut from "./mascot/fenno-mode-assistant-cut.webp";
import modeAssistantThumb from "./mascot/fenno-mode-assistant-thumb.webp";
import modeDicteeCut from "./mascot/fenno-mode-dictee-cut.webp";
import modeDicteeThumb from "./mascot/fenno-mode-dictee-thumb.webp";
import nuageCut from "./mascot/fenno-nuage-cut.webp";
import speechmikeCut from "./mascot/fenno-speechmike-cut.webp";
import suivreCut from "./mascot/fenno-suivre-cut.webp";
import winkCut from "./mascot/fenno-wink-cut.webp";

export const MASCOT_PICTURES = {
  "fenno-guard-cut": guardCut,
  "fenno-invite-cut": inviteCut,
  "fenno-mode-ambiante-cut": modeAmbianteCut,
  "fenno-mode-ambiante-thumb": modeAmbianteThumb,
  "fenno-mode-assistant-cut": modeAssistantCut,
  "fenno-mode-assistant-thumb": modeAssistantThumb,
  "fenno-mode-dictee-cut": modeDicteeCut,
  "fenno-mode-dictee-thumb": modeDicteeThumb,
  "fenno-nuage-cut": nuageCut,
  "fenno-speechmike-cut": speechmikeCut,
  "fenno-suivre-cut": suivreCut,
  "fenno-wink-cut": winkCut,
} as const;

export type MascotPictureName = keyof typeof MASCOT_PICTURES;
