import { useEffect, useId, useState } from "react";
import { Notice, getAppInfo, settingsStore, type UpdateStartupPolicy } from "@/features/settings";
import { Button, Icon, mergeClasses } from "@/shared/ui";
import { UPDATE_STEP_TITLES } from "./update-failure";
import { updaterStore, type UpdaterState } from "./updater-store";

const POLICIES: { value: UpdateStartupPolicy; label: string; hint: string }[] = [
  { value: "prompt", label: "Proposer une mise à jour au démarrage", hint: "Une boîte demandera d’installer avant de continuer." },
  {
    value: "auto",
    label: "Effectuer les mises à jour automatiquement au démarrage",
    hint: "Tolvek télécharge et installe au prochain lancement, sans demander.",
  },
];

/** A refusal's reason comes without a final full stop; the notice adds a sentence after it. */
function asSentence(text: string | null): string {
  const trimmed = (text ?? "").trim();
  return !trimmed || /[.!?…]$/.test(trimmed) ? trimmed : `${trimmed}.`;
}

function StatusLine({ state }: { state: UpdaterState }) {
  switch (state.status) {
    case "up-to-date":
      return <p>Vous utilisez la dernière version.</p>;
    case "available":
      return <p>{`Version ${state.info?.version ?? ""} disponible.`}</p>;
    case "downloading":
      return <p>{`Téléchargement et installation en cours${state.progress === null ? "…" : ` — ${state.progress} %`}`}</p>;
    case "ready":
      return <p>Mise à jour installée, redémarrage nécessaire.</p>;
    case "error":
      return (
        <Notice variant="danger" title={UPDATE_STEP_TITLES[state.failedStep ?? "install"]}>
          {`${asSentence(state.error)} Votre version actuelle reste utilisable.`}
        </Notice>
      );
    case "checking":
      return <p>Vérification en cours…</p>;
    default:
      return <p>Vérifiez si une version plus récente est disponible.</p>;
  }
}

function MainAction({ state }: { state: UpdaterState }) {
  if (state.status === "ready") return <Button onClick={() => void state.relaunch()}>Redémarrer maintenant</Button>;
  if (state.status === "available") return <Button onClick={() => void state.install()}>Télécharger et installer</Button>;
  const busy = state.status === "checking" || state.status === "downloading";
  return (
    <Button variant="outline" disabled={busy} onClick={() => void state.check()}>
      <Icon icon="arrows-rotate" className={state.status === "checking" ? "animate-spin" : undefined} />
      {state.status === "error" ? "Réessayer" : "Vérifier les mises à jour"}
    </Button>
  );
}

export function UpdatesPane() {
  const state = updaterStore();
  const policy = settingsStore((s) => s.updateStartupPolicy);
  const [title, setTitle] = useState("Velkaro Tolvek");
  const group = useId();
  useEffect(() => {
    let live = true;
    getAppInfo().then(
      (info) => live && setTitle(info),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <div data-testid="settings-updates" className="grid gap-5 text-sm">
      <div className="grid gap-1">
        <h4 className="text-base font-semibold">{title}</h4>
        <div data-testid="settings-update-status" className="text-muted-foreground">
          <StatusLine state={state} />
        </div>
      </div>
      <fieldset className="grid gap-2">
        <legend className="pb-2 font-semibold">Au démarrage</legend>
        {POLICIES.map((choice) => (
          <label
            key={choice.value}
            className={mergeClasses(
              "flex cursor-pointer gap-3 rounded-xl border p-3",
              policy === choice.value ? "border-primary bg-primary/5" : "border-border",
            )}
          >
            <input
              type="radio"
              name={group}
              value={choice.value}
              checked={policy === choice.value}
              onChange={() => settingsStore.getState().setUpdateStartupPolicy(choice.value)}
            />
            <span className="grid gap-0.5">
              <span className="font-medium">{choice.label}</span>
              <span className="text-xs text-muted-foreground">{choice.hint}</span>
            </span>
          </label>
        ))}
      </fieldset>
      <div className="flex flex-wrap items-center gap-3">
        <MainAction state={state} />
        {state.status === "downloading" ? (
          <p className="text-xs text-muted-foreground">Ne fermez pas Tolvek. Aucune autre action n’est requise.</p>
        ) : null}
      </div>
    </div>
  );
}
