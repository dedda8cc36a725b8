// The voice-edit journal in the settings: how many cycles ended how, by code
// only, and when the latest one ended.
import { Button } from "@/shared/ui";
import { deepTextDiagnosticsStore, type DiagnosticEvent } from "./diagnostics-store";

export const DEEP_TEXT_ISSUE_LABELS: Readonly<Record<string, string>> = {
  applied: "Modification appliquée",
  uncertain: "Résultat incertain — à vérifier",
  "nothing-applied": "Emplacement introuvable",
  "target-changed": "Application changée",
  "no-edits": "Rien à modifier",
  "empty-instruction": "Aucune instruction",
  cancelled: "Annulée",
  "failed:network": "Échec — serveur injoignable",
  "failed:timeout": "Échec — délai dépassé",
  "failed:auth": "Échec — session expirée",
  "failed:auth-unavailable": "Échec — compte injoignable",
  "failed:server": "Échec — erreur du serveur",
  "failed:target-unwritable": "Échec — application non modifiable",
  "failed:permission": "Échec — accessibilité refusée",
  "failed:refocus": "Échec — application cible perdue",
  "failed:clipboard": "Échec — presse-papiers indisponible",
  "failed:unsupported-platform": "Échec — indisponible sur ce système",
  "failed:unknown": "Échec — cause non identifiée",
  "capture:permission-denied": "Lecture — accessibilité refusée",
  "capture:unsupported-platform": "Lecture — indisponible sur ce système",
  "capture:unreadable-field": "Lecture — application non compatible",
  "capture:no-content": "Lecture — aucun texte sous le curseur",
  "capture:read-failed": "Lecture — erreur système",
  "capture:expired": "Capture expirée (dictée traitée normalement)",
  "start-refused:unauthenticated": "Écoute refusée — connexion requise",
  "start-refused:error": "Écoute refusée — micro indisponible",
};

const EMPTY_TEXT =
  "Aucune modification vocale enregistrée. Ce journal, entièrement local, sert à comprendre pourquoi une modification n’a pas abouti : il ne contient que des codes, jamais le texte lu ni l’instruction dictée.";

/** Highest count first; equal counts by code, alphabetically. */
export function sortedDiagnosticCounts(counts: Record<string, number>): Array<[string, number]> {
  return Object.entries(counts).sort(([a, x], [b, y]) => y - x || (a < b ? -1 : a > b ? 1 : 0));
}

function lastLine(total: number, latest: DiagnosticEvent | undefined): string {
  const when = latest
    ? new Intl.DateTimeFormat("fr-FR", { day: "2-digit", month: "2-digit", hour: "2-digit", minute: "2-digit" }).format(new Date(latest.at))
    : "—";
  const duration = latest?.durationMs !== undefined ? ` · ${(Math.round(latest.durationMs / 100) / 10).toLocaleString("fr-FR")} s` : "";
  return `${total} cycle${total > 1 ? "s" : ""} au total. Dernier : ${when}${duration}`;
}

export function DeepTextDiagnostics() {
  const counts = deepTextDiagnosticsStore((state) => state.counts);
  const latest = deepTextDiagnosticsStore((state) => state.events[0]);
  const sorted = sortedDiagnosticCounts(counts);
  const total = sorted.reduce((sum, [, count]) => sum + count, 0);
  return (
    <section data-testid="deep-text-diagnostics" className="space-y-2">
      <div className="flex items-center justify-between gap-2">
        <h4 className="text-sm font-medium">Journal des modifications vocales</h4>
        {total > 0 ? (
          <Button
            data-testid="deep-text-diagnostics-reset"
            variant="link"
            size="sm"
            onClick={() => deepTextDiagnosticsStore.getState().reset()}
          >
            Effacer
          </Button>
        ) : null}
      </div>
      {total === 0 ? (
        <p className="text-xs text-muted-foreground">{EMPTY_TEXT}</p>
      ) : (
        <>
          <ul data-testid="deep-text-diagnostics-counts" className="space-y-1 text-xs">
            {sorted.map(([code, count]) => (
              <li key={code} className="flex justify-between gap-2">
                <span>{DEEP_TEXT_ISSUE_LABELS[code] ?? code}</span>
                <span className="tabular-nums">{count}</span>
              </li>
            ))}
          </ul>
          <p className="text-xs text-muted-foreground">{lastLine(total, latest)}</p>
        </>
      )}
    </section>
  );
}
