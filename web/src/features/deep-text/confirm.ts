// The user's yes or no to a previewed proposal: a key, a spoken word, a
// SpeechMike button, or the time-out. The first answer wins; every listener
// armed for it is taken down again.
import { foldAccents, type EditInput } from "@/features/dictation";

export type ConfirmDecision = "confirm" | "cancel";
export type Disarm = () => void;
type Arm = (decide: (decision: ConfirmDecision) => void) => Disarm | Promise<Disarm>;

export const CONFIRM_TIMEOUT_MS = 15_000;
export const CONFIRM_ACCELERATOR = "CmdOrCtrl+Enter";
export const CANCEL_ACCELERATOR = "CmdOrCtrl+.";
export const CONFIRM_KEY_BINDINGS: ReadonlyArray<readonly [string, ConfirmDecision]> = [
  [CONFIRM_ACCELERATOR, "confirm"],
  [CANCEL_ACCELERATOR, "cancel"],
];

const TAG = "[tolvek:deep-text]";

export interface ConfirmHooks {
  summarize(edits: EditInput[]): string;
  showPreview(summary: string): void | Promise<void>;
  hidePreview(): void | Promise<void>;
  armKeys: Arm;
  armVoice?: Arm;
  armBus?: Arm;
  timeoutMs: number;
}

async function hideQuietly(hooks: ConfirmHooks, label: string): Promise<void> {
  try {
    await hooks.hidePreview();
  } catch (error) {
    console.warn(`${TAG} ${label}`, error);
  }
}

export async function confirmEditsWithPreview(edits: EditInput[], hooks: ConfirmHooks): Promise<boolean> {
  try {
    await hooks.showPreview(hooks.summarize(edits));
  } catch (error) {
    console.warn(`${TAG} affichage prévisualisation KO → annulation`, error);
    await hideQuietly(hooks, "hidePreview KO (annulation)");
    return false;
  }
  return new Promise<boolean>((resolve) => {
    let decided = false;
    const disarms: Disarm[] = [];
    const runDisarm = (disarm: Disarm) => {
      try {
        disarm();
      } catch (error) {
        console.warn(`${TAG} désarmement confirm KO`, error);
      }
    };
    const decide = (decision: ConfirmDecision) => {
      if (decided) return;
      decided = true;
      clearTimeout(timer);
      for (const disarm of disarms.splice(0).reverse()) runDisarm(disarm);
      void hideQuietly(hooks, "hidePreview KO").then(() => resolve(decision === "confirm"));
    };
    const keep = (disarm: Disarm) => {
      if (decided) runDisarm(disarm);
      else disarms.push(disarm);
    };
    const arm = (armer: Arm | undefined) => {
      if (!armer) return;
      try {
        const disarm = armer(decide);
        if (disarm instanceof Promise) disarm.then(keep, (error: unknown) => console.warn(`${TAG} armement confirm KO`, error));
        else keep(disarm);
      } catch (error) {
        console.warn(`${TAG} armement confirm KO`, error);
      }
    };
    const timer = setTimeout(() => decide("cancel"), hooks.timeoutMs);
    arm(hooks.armKeys);
    arm(hooks.armVoice);
    arm(hooks.armBus);
  });
}

const CONFIRM_WORDS = new Set([
  "applique",
  "appliquer",
  "appliquez",
  "valide",
  "valider",
  "validez",
  "confirme",
  "confirmer",
  "confirmez",
  "oui",
  "ok",
  "okay",
  "envoie",
  "envoyer",
]);
const CANCEL_WORDS = new Set([
  "annule",
  "annuler",
  "annulez",
  "non",
  "laisse",
  "laisser",
  "stop",
  "ignore",
  "ignorer",
  "abandonne",
  "abandonner",
]);

export function parseVoiceConfirmation(text: string): ConfirmDecision | null {
  const words = foldAccents(text).split(/[^a-z0-9]+/);
  const confirm = words.some((word) => CONFIRM_WORDS.has(word));
  const cancel = words.some((word) => CANCEL_WORDS.has(word));
  if (confirm === cancel) return null;
  return confirm ? "confirm" : "cancel";
}

const busListeners = new Set<(decision: ConfirmDecision) => void>();

export function listenConfirmBus(listener: (decision: ConfirmDecision) => void): () => void {
  busListeners.add(listener);
  return () => busListeners.delete(listener);
}

export function publishConfirmBus(decision: ConfirmDecision): void {
  for (const listener of [...busListeners]) {
    try {
      listener(decision);
    } catch (error) {
      console.warn(`${TAG} listener confirm bus KO`, error);
    }
  }
}
