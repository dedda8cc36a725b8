// The computer's list of paired phones: each one can be revoked, after which
// nothing it sends is taken.
import { Button } from "@/shared/ui";
import { pairedPhonesStore } from "./paired-phones";

export function PairedPhonesList() {
  const phones = pairedPhonesStore((state) => state.phones);
  const revoke = pairedPhonesStore((state) => state.revoke);
  return (
    <div data-testid="paired-phones" className="grid gap-3">
      <p className="text-sm font-medium text-muted-foreground">Téléphones appareillés à cet ordinateur</p>
      {phones.length === 0 ? <p className="text-sm text-muted-foreground">Aucun téléphone appareillé.</p> : null}
      {phones.map((phone) => (
        <div key={phone.pairingId} data-testid="paired-phone" className="flex items-center gap-3 rounded-xl border border-border p-3">
          <div className="min-w-0 flex-1">
            <p className="font-mono text-sm">{phone.fingerprint}</p>
            <p className="text-xs text-muted-foreground">Appareillé le {new Date(phone.pairedAt).toLocaleString("fr-FR")}</p>
          </div>
          <Button variant="outline" size="sm" data-testid="paired-phone-revoke" onClick={() => revoke(phone.pairingId)}>
            Révoquer
          </Button>
        </div>
      ))}
    </div>
  );
}
