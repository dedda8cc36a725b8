import { useEffect, useMemo } from "react";
import { BrandLogo, buttonVariants } from "@/shared/ui";
import { isListenerNonce, isLoopbackPort, loopbackAuthUrl } from "./urls";

export const BEACON_FRAME_TITLE = "tolvek-hub-auth-beacon";
export const HTTPS_REDIRECT_DELAY_MS = 400;

/** What the hub appended to the desktop callback; the entry took it out of the address before the page ran. */
export interface DesktopCallbackParts {
  port?: string;
  nonce?: string;
  accessToken?: string;
  refreshToken?: string;
}

function loopbackTarget(callback: DesktopCallbackParts | null): string | null {
  const { port, nonce, accessToken, refreshToken } = callback ?? {};
  const portNumber = port !== undefined && /^\d+$/.test(port) ? Number(port) : NaN;
  if (!isLoopbackPort(portNumber) || !isListenerNonce(nonce) || !accessToken || !refreshToken) return null;
  return loopbackAuthUrl(portNumber, nonce, accessToken, refreshToken);
}

// The browser may refuse one way or another to reach a plain-HTTP address on
// this machine; the listener takes the first request that arrives and
// answers the later ones with its failure page.
function reachListener(target: string): () => void {
  const image = document.createElement("img");
  image.width = 1;
  image.height = 1;
  image.alt = "";
  image.referrerPolicy = "no-referrer";
  image.style.cssText = "position:absolute;width:1px;height:1px;opacity:0;pointer-events:none";
  image.src = target;
  document.body.appendChild(image);

  const frame = document.createElement("iframe");
  frame.title = BEACON_FRAME_TITLE;
  frame.referrerPolicy = "no-referrer";
  frame.style.display = "none";
  frame.src = target;
  document.body.appendChild(frame);

  fetch(target, { mode: "no-cors", cache: "no-store", referrerPolicy: "no-referrer" }).catch(() => undefined);

  const redirect =
    window.location.protocol === "https:" ? setTimeout(() => window.location.replace(target), HTTPS_REDIRECT_DELAY_MS) : undefined;

  return () => {
    image.remove();
    frame.remove();
    clearTimeout(redirect);
  };
}

/** Shown in the user's browser after the hub: hands the tokens to the desktop application's listener. */
export function DesktopAuthBridgePage({ callback }: { callback: DesktopCallbackParts | null }) {
  const target = useMemo(() => loopbackTarget(callback), [callback]);

  useEffect(() => (target ? reachListener(target) : undefined), [target]);

  if (!target) {
    return (
      <main className="flex min-h-full flex-col items-center justify-center gap-4 p-8 text-center">
        <BrandLogo size={36} />
        <p>Callback desktop invalide. Réessayez depuis l'application Velkaro Tolvek.</p>
      </main>
    );
  }
  return (
    <main className="flex min-h-full flex-col items-center justify-center gap-4 p-8 text-center">
      <BrandLogo />
      <h1 className="text-2xl font-semibold">Connexion réussie</h1>
      <p className="text-muted-foreground">Retour vers l'application Velkaro Tolvek. Si rien ne s'ouvre, cliquez ci-dessous.</p>
      <a data-testid="desktop-auth-loopback" href={target} rel="noreferrer" className={buttonVariants({ size: "lg" })}>
        Ouvrir Velkaro Tolvek
      </a>
    </main>
  );
}
