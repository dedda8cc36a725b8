// The page's style sheet comes in for the print medium, which holds no first
// paint (vite.config.ts writes index.html so, with what that frame needs
// inline). Turned on for every medium once it has arrived: a view renders
// only after that, so nothing of it is ever drawn unstyled.
const SHEET = "link[data-tolvek-styles]";

/** Resolves once the page's style sheet applies (at once without one, as under the development server). */
export function pageStylesApplied(): Promise<void> {
  const link = document.querySelector<HTMLLinkElement>(SHEET);
  if (!link) return Promise.resolve();
  return new Promise((resolve) => {
    const apply = () => {
      link.removeEventListener("load", apply);
      link.removeEventListener("error", apply);
      link.media = "all";
      resolve();
    };
    if (link.sheet) {
      apply();
      return;
    }
    // A sheet that failed is no reason to show no page at all.
    link.addEventListener("load", apply);
    link.addEventListener("error", apply);
  });
}
