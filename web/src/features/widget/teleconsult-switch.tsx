import { useId } from "react";
import { useStore } from "zustand";
import { settingsStore } from "@/features/settings";
import { Switch } from "@/shared/ui";

export interface TeleconsultSwitchProps {
  onChange: (enabled: boolean) => unknown;
}

/** Whether the consultation captures the computer's sound too (a patient seen by video). */
export function TeleconsultSwitch({ onChange }: TeleconsultSwitchProps) {
  const id = useId();
  const enabled = useStore(settingsStore, (state) => state.ambientTeleconsultation);
  return (
    <div className="flex items-center gap-2" title="Capte aussi le son de l’ordinateur (patient en visio), y compris avec un casque.">
      <label htmlFor={id} className="text-xs text-muted-foreground">
        Téléconsultation
      </label>
      <Switch
        id={id}
        data-testid="ambient-widget-teleconsult"
        aria-label="Téléconsultation"
        checked={enabled}
        onCheckedChange={(on) => void onChange(on)}
      />
    </div>
  );
}
