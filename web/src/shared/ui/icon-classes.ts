// The free icon font has no duotone weight: every icon of the application asks
// for the duotone solid style, which the kit's solid font draws.

const STYLE_CLASSES = new Set([
  "fa",
  "fas",
  "far",
  "fal",
  "fat",
  "fab",
  "fad",
  "fass",
  "fasr",
  "fasl",
  "fast",
  "fa-solid",
  "fa-regular",
  "fa-light",
  "fa-thin",
  "fa-brands",
  "fa-duotone",
  "fa-sharp",
  "fa-sharp-duotone",
  "fa-classic",
  "fa-fw",
  "fa-width-auto",
  "fa-spin",
  "fa-spin-pulse",
  "fa-spin-reverse",
  "fa-pulse",
  "fa-beat",
  "fa-beat-fade",
  "fa-bounce",
  "fa-fade",
  "fa-flip",
  "fa-shake",
  "fa-inverse",
  "fa-border",
  "fa-pull-left",
  "fa-pull-right",
  "fa-flip-horizontal",
  "fa-flip-vertical",
  "fa-flip-both",
  "fa-swap-opacity",
  "fa-li",
  "fa-ul",
  "fa-stack",
  "fa-stack-1x",
  "fa-stack-2x",
]);

const WEIGHT_CLASSES = new Set(["fa-solid", "fa-regular", "fa-light", "fa-thin", "fas", "far", "fal", "fat"]);
const SIZE_CLASS = /^fa-(?:\d+x|2xs|xs|sm|lg|xl|2xl|rotate-\d+)$/;

function isBrand(classes: string[]): boolean {
  return classes.includes("fa-brands") || classes.includes("fab");
}

function isDuotone(classes: string[]): boolean {
  return classes.includes("fa-duotone") || classes.includes("fad");
}

function namesIcon(cls: string): boolean {
  return !STYLE_CLASSES.has(cls) && !SIZE_CLASS.test(cls);
}

/** Rewrites any icon class list into the duotone solid style, keeping brand glyphs as they are. */
export function normalizeIconClasses(icon: string): string {
  if (icon.trim() === "") return icon;
  const classes = icon.trim().split(/\s+/);
  if (isBrand(classes)) return icon;
  if (isDuotone(classes)) {
    return classes.some((cls) => WEIGHT_CLASSES.has(cls)) ? icon : `${icon} fa-solid`;
  }
  const name = classes.find(namesIcon) ?? classes[classes.length - 1];
  // Callers may name a glyph bare ("house"); the kit's class is "fa-house".
  return `fa-duotone fa-solid ${name.startsWith("fa-") ? name : `fa-${name}`}`;
}
