import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { authStore, consumeAuthReturnTo } from "@/shared/session";
import { Button } from "@/shared/ui";
import { settleSession } from "./receive-tokens";

export const HUB_CALLBACK_SLOW_MS = 10_000;

export const SLOW_CALLBACK_TEXT =
  "La connexion prend plus de temps que prévu. Vos identifiants ont bien été acceptés : réessayez, ou continuez vers Tolvek.";

export interface HubCallbackTokens {
  accessToken?: string;
  refreshToken?: string;
}

/**
 * Where the hub sends a browser back, with the two tokens in the path; the
 * entry took them out of the address before the page ran.
 */
export function HubAuthCallbackPage({
  tokens,
  timeoutMs = HUB_CALLBACK_SLOW_MS,
}: {
  tokens: HubCallbackTokens | null;
  timeoutMs?: number;
}) {
  const { accessToken, refreshToken } = tokens ?? {};
  const navigate = useNavigate();
  const [slow, setSlow] = useState(false);
  const gone = useRef(false);
  const navigated = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const finish = useCallback(() => {
    if (gone.current || navigated.current) return;
    navigated.current = true;
    clearTimeout(timer.current);
    navigate(consumeAuthReturnTo(), { replace: true });
  }, [navigate]);

  const attempt = useCallback(
    (access: string, refresh: string) => {
      authStore.getState().initializeFromTokens(access, refresh);
      setSlow(false);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setSlow(true), timeoutMs);
      void settleSession().then(finish);
    },
    [finish, timeoutMs],
  );

  useEffect(() => {
    gone.current = false;
    if (!accessToken || !refreshToken) {
      navigate("/login", { replace: true });
      return;
    }
    attempt(accessToken, refreshToken);
    return () => {
      gone.current = true;
      clearTimeout(timer.current);
    };
  }, [accessToken, refreshToken, attempt, navigate]);

  return (
    <main className="flex min-h-full flex-col items-center justify-center gap-4 p-8 text-center">
      {slow ? (
        <div role="alert" className="flex max-w-md flex-col items-center gap-4">
          <p>{SLOW_CALLBACK_TEXT}</p>
          <div className="flex gap-2">
            <Button variant="outline" onClick={() => accessToken && refreshToken && attempt(accessToken, refreshToken)}>
              Réessayer
            </Button>
            <Button onClick={finish}>Continuer</Button>
          </div>
        </div>
      ) : (
        <p className="text-muted-foreground">Connexion en cours...</p>
      )}
    </main>
  );
}
