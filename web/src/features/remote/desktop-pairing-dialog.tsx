// Shown on the computer while a phone asks to pair with it: the number to tap
// on the phone, then, after the right tap, the short code of the phone's key
// to compare with the one the phone shows, and the confirmation that pins
// that key. Refusing closes the challenge on both sides; a pairing aborted on
// the way stays on screen with the reason until closed.
import { useEffect, useState } from "react";
import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/shared/ui";
import type { DesktopPairingView } from "./desktop-pairing";

export function formatCountdown(remainingMs: number): string {
  const seconds = Math.max(0, Math.ceil(remainingMs / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

export interface DesktopPairingDialogProps {
  pairing: DesktopPairingView | null;
  onConfirm(): void;
  onRefuse(): void;
}

export function DesktopPairingDialog({ pairing, onConfirm, onRefuse }: DesktopPairingDialogProps) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!pairing) return;
    const timer = setInterval(() => setNow(Date.now()), 500);
    return () => clearInterval(timer);
  }, [pairing]);
  if (!pairing) return null;
  const remaining = formatCountdown(pairing.expiresAt - now);
  const confirming = pairing.phase === "confirm";
  if (pairing.phase === "aborted") {
    return (
      <Dialog open onOpenChange={(open) => (open ? undefined : onRefuse())}>
        <DialogContent data-testid="desktop-pairing-dialog" showClose={false} className="max-w-sm text-center">
          <DialogHeader>
            <p className="text-xs font-medium uppercase tracking-wide text-muted-foreground">Appareillage téléphone</p>
            <DialogTitle>Appareillage refusé</DialogTitle>
            <DialogDescription data-testid="desktop-pairing-notice">{pairing.notice}</DialogDescription>
          </DialogHeader>
          <DialogFooter className="justify-center">
            <Button onClick={onRefuse} data-testid="desktop-pairing-close">
              Fermer
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    );
  }
  return (
    <Dialog open onOpenChange={(open) => (open ? undefined : onRefuse())}>
      <DialogContent data-testid="desktop-pairing-dialog" showClose={false} className="max-w-sm text-center">
        <DialogHeader>
          <p className="text-xs font-medium uppercase tracking-wide text-muted-foreground">Appareillage téléphone</p>
          <DialogTitle>{confirming ? "Appareiller ce téléphone ?" : "Tapez ce nombre sur le téléphone"}</DialogTitle>
          <DialogDescription>
            {confirming
              ? `Le téléphone a choisi le bon nombre. Vérifiez qu’il affiche le même code que ci-dessous : une fois appareillé, il pourra dicter sur ${pairing.machineName}.`
              : `Un téléphone demande à s’appareiller à ${pairing.machineName}.`}
          </DialogDescription>
        </DialogHeader>
        {confirming ? (
          <p className="font-mono text-sm" data-testid="desktop-pairing-fingerprint">
            Code du téléphone : {pairing.fingerprint}
          </p>
        ) : (
          <p className="text-7xl font-bold tabular-nums" data-testid="desktop-pairing-code">
            {pairing.correct}
          </p>
        )}
        <p className="text-sm text-muted-foreground">Expire dans {remaining}</p>
        <DialogFooter className="justify-center gap-2">
          <Button variant="outline" onClick={onRefuse} data-testid="desktop-pairing-refuse">
            Refuser
          </Button>
          {confirming ? (
            <Button onClick={onConfirm} data-testid="desktop-pairing-confirm">
              Les codes sont identiques : appareiller
            </Button>
          ) : null}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
