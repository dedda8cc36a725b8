import { useOutletContext } from "react-router";

/** What the main layout hands its pages and the document pages use; a page shown outside the layout has none. */
export interface PageLayoutActions {
  toggle?: () => void;
  stop?: () => void;
  switchMode?: () => void;
  openAuth?: () => void;
  openLogin?: () => void;
}

export function usePageLayoutActions(): PageLayoutActions {
  return useOutletContext<PageLayoutActions | undefined>() ?? {};
}
