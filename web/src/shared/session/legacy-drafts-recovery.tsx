import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { Button, mergeClasses } from "@/shared/ui";
import { authStore } from "./auth/auth-store";
import { registeredDocuments } from "./storage/session-participants";
import { adoptLegacyDrafts, countLegacyDrafts, selectLegacyDraftsToRecover } from "./storage/legacy-data";
import { isUserScope, storageScopeOf } from "./storage/storage-scope";

type Outcome = { kind: "recovered"; count: number } | { kind: "failed" } | null;

function Notice({ tone, title, children }: { tone: "warning" | "success" | "danger"; title: string; children: React.ReactNode }) {
  const tones = {
    warning: "border-amber-300 bg-amber-50 text-amber-900",
    success: "border-emerald-300 bg-emerald-50 text-emerald-900",
    danger: "border-red-300 bg-red-50 text-red-900",
  };
  return (
    <div role={tone === "danger" ? "alert" : "status"} className={mergeClasses("rounded-md border p-3 text-sm", tones[tone])}>
      <p className="font-semibold">{title}</p>
      <p>{children}</p>
    </div>
  );
}

/**
 * Drafts kept by a version without accounts may belong to anyone who used
 * this computer: they go to an account only when its user says they are theirs.
 */
export function LegacyDraftsRecovery() {
  const scope = useStore(authStore, storageScopeOf);
  const [count, setCount] = useState(0);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<Outcome>(null);

  useEffect(() => {
    let live = true;
    if (!isUserScope(scope)) {
      setCount(0);
      return;
    }
    countLegacyDrafts()
      .then((found) => live && setCount(found))
      .catch(() => live && setCount(0));
    return () => {
      live = false;
    };
  }, [scope, outcome]);

  if (!isUserScope(scope) || (count === 0 && outcome === null)) return null;

  const recover = async () => {
    setBusy(true);
    try {
      const { recovered } = await selectLegacyDraftsToRecover([], { userConfirmed: true });
      const adopted = await adoptLegacyDrafts(recovered);
      await registeredDocuments()
        ?.pushLocalDocumentsToServer()
        .catch(() => undefined);
      setOutcome({ kind: "recovered", count: adopted });
      setConfirming(false);
    } catch {
      setOutcome({ kind: "failed" });
    } finally {
      setBusy(false);
    }
  };

  return (
    <section data-testid="legacy-drafts-recovery" className="flex flex-col gap-3">
      {outcome?.kind === "recovered" && (
        <Notice tone="success" title="Brouillons récupérés">
          {`${outcome.count} brouillon(s) rattaché(s) à ce compte.`}
        </Notice>
      )}
      {outcome?.kind === "failed" && (
        <Notice tone="danger" title="Récupération impossible">
          Rien n’a été perdu, les brouillons restent sur ce poste. Réessayez.
        </Notice>
      )}
      {count > 0 && (
        <>
          <Notice tone="warning" title="Brouillons locaux d’une ancienne version">
            {`${count} brouillon(s) enregistré(s) sur ce poste avant la séparation des comptes n’ont pas pu être rattachés à un compte. Sur un poste partagé, ils peuvent appartenir à quelqu’un d’autre : ne les récupérez que s’ils sont à vous.`}
          </Notice>
          {confirming ? (
            <div className="flex gap-2">
              <Button data-testid="legacy-drafts-confirm" disabled={busy} onClick={() => void recover()}>
                Je confirme que ces brouillons sont à moi
              </Button>
              <Button variant="outline" disabled={busy} onClick={() => setConfirming(false)}>
                Annuler
              </Button>
            </div>
          ) : (
            <Button data-testid="legacy-drafts-open" variant="outline" onClick={() => setConfirming(true)}>
              Récupérer mes brouillons locaux
            </Button>
          )}
        </>
      )}
    </section>
  );
}
