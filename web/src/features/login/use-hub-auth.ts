import { useCallback, useEffect, useMemo } from "react";
import { useNavigate } from "react-router";
import { getHubUrl, isDesktopApp } from "@/shared/session";
import { browserCallbackUrl, hubPageUrl, type HubMode } from "./urls";
import { signInWithTokens } from "./receive-tokens";

const loadLoginChunk = () => import("./desktop-hub-auth");

export interface HubAuth {
  /** Rejects when the desktop listener cannot start; the caller shows nothing more. */
  startHubFlow(mode: HubMode): Promise<void>;
}

export function useHubAuth(): HubAuth {
  const navigate = useNavigate();

  useEffect(() => {
    if (!isDesktopApp()) return;
    let unmounted = false;
    let stopListening: (() => void) | undefined;
    loadLoginChunk()
      .then((chunk) =>
        chunk.onDesktopHubTokens((payload) => {
          void signInWithTokens(payload.access_token, payload.refresh_token).then((path) => {
            navigate(path, { replace: true });
          });
        }),
      )
      .then(
        (unlisten) => {
          // The chunk may finish loading after the component is gone.
          if (unmounted) unlisten();
          else stopListening = unlisten;
        },
        () => undefined,
      );
    return () => {
      unmounted = true;
      stopListening?.();
    };
  }, [navigate]);

  const startHubFlow = useCallback(async (mode: HubMode) => {
    if (isDesktopApp()) {
      const chunk = await loadLoginChunk();
      await chunk.startDesktopHubAuth(getHubUrl(), mode);
      return;
    }
    window.location.assign(hubPageUrl(getHubUrl(), mode, browserCallbackUrl(window.location.origin)));
  }, []);

  return useMemo(() => ({ startHubFlow }), [startHubFlow]);
}
