import { useOutletContext } from "react-router";
import type { UnifiedPushToTalk } from "@/features/input";
import type { LayoutDictationActions } from "./layout-feeds";

/** What every page under the main layout receives: the dictation actions and the two doors (login, settings). */
export interface LayoutOutletContext extends LayoutDictationActions {
  unifiedPushToTalk: UnifiedPushToTalk;
  openAuth: () => void;
  /** The account hub's login, for a session that expired. */
  openLogin: () => void;
  openSettings: () => void;
  ambient: { toggle: () => void };
}

export function useLayoutOutletContext(): LayoutOutletContext {
  return useOutletContext<LayoutOutletContext>();
}
