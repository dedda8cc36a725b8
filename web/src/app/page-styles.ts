// The page's style sheet. WebKit holds a page's first frame while any style
// sheet of it is arriving, whatever its medium, so index.html names it
// without fetching it (vite.config.ts writes it so, with what the first frame
// needs inline): it is asked for here, for the print medium, and turned on for
// every medium once it has arrived. A view renders only after that, so
// nothing of it is ever drawn unstyled.
const SHEET = "link[data-tolvek-styles]";

/** Asks for the page's style sheet; resolves once it applies (at once without one, as under the development server). */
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
    const address = link.dataset.tolvekHref;
    if (address && !link.getAttribute("href")) link.href = address;
  });
}
