import { useOutletContext } from "react-router";

/** The layout's push-to-talk: one machine for the keys and the orbs, so a hold and a toggle mean the same everywhere. */
export interface PagePushToTalk {
  /** `startOverride` is the start this press makes, in place of the layout's own. */
  press: (startOverride?: () => unknown) => void;
  release: () => void;
  cancel: () => void;
}

/** What the main layout hands its pages and the document pages use; a page shown outside the layout has none. */
export interface PageLayoutActions {
  toggle?: () => void;
  /** Starts the dictation; settles once it records, or has failed to. */
  start?: () => Promise<void>;
  stop?: () => void;
  unifiedPushToTalk?: PagePushToTalk;
  switchMode?: () => void;
  openAuth?: () => void;
  openLogin?: () => void;
}

export function usePageLayoutActions(): PageLayoutActions {
  return useOutletContext<PageLayoutActions | undefined>() ?? {};
}
