import { Button, Icon, mergeClasses } from "@/shared/ui";
import type { MicPermissionState } from "../hooks/microphone-permission";

export function MicPermissionBanner({ state, onRequest }: { state: MicPermissionState; onRequest: () => void }) {
  if (state !== "unsupported" && state !== "denied" && state !== "prompt") return null;
  const destructive = state !== "prompt";
  return (
    <div
      data-testid="mic-permission-banner"
      role={destructive ? "alert" : "status"}
      className={mergeClasses(
        "flex items-center gap-3 px-4 py-2 text-sm",
        destructive ? "bg-destructive text-destructive-foreground" : "bg-primary/10 text-foreground",
      )}
    >
      <Icon icon={destructive ? "microphone-slash" : "microphone"} />
      <p className="flex-1">
        {state === "unsupported"
          ? "Micro indisponible dans ce navigateur. Ouvrez cette page dans Safari ou Chrome, en HTTPS."
          : state === "denied"
            ? "Accès au micro refusé. Autorisez le microphone dans les réglages du navigateur."
            : "Autorisez le microphone pour dicter."}
      </p>
      {state === "denied" ? (
        <Button size="sm" variant="outline" className="text-foreground" onClick={onRequest}>
          Réessayer
        </Button>
      ) : null}
      {state === "prompt" ? (
        <Button size="sm" data-testid="mic-permission-allow" onClick={onRequest}>
          Autoriser le micro
        </Button>
      ) : null}
    </div>
  );
}
