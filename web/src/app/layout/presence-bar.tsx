import { isDesktopApp } from "@/shared/session";
import { Button, Icon } from "@/shared/ui";
import type { PresenceView } from "./layout-feeds";

export function PeerStatusTags({ presence, mobile, hideCaret = false }: { presence: PresenceView; mobile: boolean; hideCaret?: boolean }) {
  const desktopSurface = isDesktopApp();
  const tags: { id: string; text: string }[] = [];
  if (!desktopSurface && presence.hostPresent && presence.hostKind === "desktop")
    tags.push({ id: "desktop", text: "Synchronisé avec le desktop" });
  if (!desktopSurface && presence.hostPresent && presence.hostKind === "web")
    tags.push({ id: "web", text: "Synchronisé avec la version web" });
  if (mobile && presence.hostPresent && !presence.hostKind) tags.push({ id: "host", text: "Poste connecté" });
  if (!hideCaret && presence.caret?.text) tags.push({ id: "caret", text: "Texte détecté sur l’ordinateur" });
  if (tags.length === 0) return null;
  return (
    <div data-testid="peer-status-tags" role="status" className="flex flex-wrap gap-1.5">
      {tags.map((tag) => (
        <span
          key={tag.id}
          data-testid={`peer-status-tag-${tag.id}`}
          className="rounded-full bg-success/15 px-2 py-0.5 text-xs font-medium text-success"
        >
          {tag.text}
        </span>
      ))}
    </div>
  );
}

export interface CaretContextBannerProps {
  caret: PresenceView["caret"];
  variant: "full" | "compact";
  mode?: "dictation" | "assistant";
  onSwitchMode?: () => void;
}

export function CaretContextBanner({ caret, variant, mode = "dictation", onSwitchMode }: CaretContextBannerProps) {
  if (!caret?.text) return null;
  const heading = caret.application ? `Texte détecté · ${caret.application}` : "Texte détecté sur l’ordinateur";
  const text = (caret.preview ?? caret.text).trim();
  return (
    <div data-testid="caret-context-banner" className="grid gap-2 rounded-xl border border-border bg-card p-3 text-sm">
      <p className="font-medium">{heading}</p>
      {variant === "full" ? (
        <pre
          className="max-h-32 overflow-y-auto whitespace-pre-wrap font-sans text-muted-foreground"
          onCopy={(event) => {
            event.preventDefault();
            event.clipboardData.setData("text/plain", window.getSelection()?.toString() ?? text);
          }}
        >
          {text}
        </pre>
      ) : null}
      {mode === "dictation" && onSwitchMode ? (
        <Button size="sm" variant="outline" onClick={onSwitchMode}>
          Passer en Assistant pour modifier ce texte
        </Button>
      ) : (
        <p className="text-xs text-muted-foreground">
          {mode === "dictation"
            ? "Passez en mode Assistant pour modifier ce texte à la voix."
            : "Dictez une instruction (« remplace 30 ans par 52 ») — les propositions s’affichent ici et sur l’ordinateur. Validez depuis ce téléphone."}
        </p>
      )}
    </div>
  );
}

export function PresenceBar({ presence, mobile }: { presence: PresenceView; mobile: boolean }) {
  if (presence.superseded) {
    return (
      <div role="alert" className="flex items-center gap-3 bg-destructive px-4 py-2 text-sm text-destructive-foreground">
        <Icon icon="triangle-exclamation" />
        <p className="flex-1">
          Session active sur un autre appareil du même type. La dictée est désactivée ici pour protéger votre compte.
        </p>
        <Button size="sm" variant="outline" className="text-foreground" onClick={presence.retryHere}>
          Réessayer ici
        </Button>
      </div>
    );
  }
  if (mobile) {
    const text = presence.hostPresent ? "Poste connecté" : presence.roomConnected ? "Poste hors ligne" : null;
    const caretDetected = Boolean(presence.caret?.text);
    if (!text && !caretDetected) return null;
    return (
      <div className="grid gap-2 px-4 py-2">
        <div className="flex flex-wrap items-center gap-2">
          <PeerStatusTags presence={presence} mobile hideCaret={caretDetected} />
          {!presence.hostPresent && text ? (
            <span className="rounded-full bg-muted px-2 py-0.5 text-xs font-medium text-muted-foreground">{text}</span>
          ) : null}
        </div>
        <CaretContextBanner caret={presence.caret} variant="compact" />
      </div>
    );
  }
  if (!presence.phonePresent) return null;
  return (
    <div data-testid="device-presence-bar" className="flex items-center gap-2 border-b border-border px-5 py-1.5 text-xs">
      <Icon icon="mobile-screen" className="text-success" />
      <span className="font-medium">Téléphone connecté</span>
      <PeerStatusTags presence={presence} mobile={false} />
    </div>
  );
}
