export const OVERLAY_POSITIONS = [
  "top-left",
  "top-center",
  "top-right",
  "center-left",
  "center-right",
  "bottom-left",
  "bottom-center",
  "bottom-right",
] as const;

export type OverlayPosition = (typeof OVERLAY_POSITIONS)[number];

export const POSITION_LABELS: Readonly<Record<OverlayPosition, string>> = {
  "top-left": "Haut gauche",
  "top-center": "Haut centre",
  "top-right": "Haut droite",
  "center-left": "Centre gauche",
  "center-right": "Centre droite",
  "bottom-left": "Bas gauche",
  "bottom-center": "Bas centre",
  "bottom-right": "Bas droite",
};

export const DEFAULT_OVERLAY_POSITION: OverlayPosition = "bottom-center";
export const DEFAULT_AMBIENT_WIDGET_POSITION: OverlayPosition = "bottom-right";
