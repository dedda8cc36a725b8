import { useEffect, useState, type ReactNode } from "react";
import { settingsStore } from "@/features/settings";
import { useMediaQuery } from "@/shared/lib";
import { Icon, mergeClasses } from "@/shared/ui";
import { keyCapsOf } from "./onboarding-model";

const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";

export const PASTE_TEXT_DELAY_MS = 680;
export const PASTE_NEXT_APP_MS = 3_080;

export type TargetApp = "word" | "web" | "metier" | "mail";

export const TARGET_APPS: readonly { id: TargetApp; label: string }[] = [
  { id: "word", label: "Word" },
  { id: "web", label: "Page web" },
  { id: "metier", label: "Logiciel métier" },
  { id: "mail", label: "E-mail" },
];

const SAMPLE_OBSERVATION =
  "Patiente de 58 ans suivie pour une hypertension artérielle, consultant pour des céphalées depuis trois jours. Examen neurologique normal, tension à 14/8. Poursuite du traitement et contrôle dans un mois.";

function Field({ text, shown, animate }: { text: string; shown: boolean; animate: boolean }) {
  return (
    <div data-testid="paste-demo-field" className="min-h-16 rounded-md border border-border bg-background p-2 text-[11px] leading-snug">
      {shown ? (
        <span className={animate ? "animate-dialog-in" : undefined}>{text}</span>
      ) : (
        <span className="inline-block h-3 w-px animate-pulse bg-foreground" />
      )}
    </div>
  );
}

function WordFrame({ children }: { children: ReactNode }) {
  return (
    <div className="grid h-full grid-rows-[auto_auto_1fr]">
      <div className="bg-primary px-3 py-1 text-[11px] text-primary-foreground">Compte-rendu.docx — Word</div>
      <div className="flex gap-3 border-b border-border px-3 py-1 text-[10px] text-muted-foreground">
        {["Accueil", "Insertion", "Conception", "Révision"].map((tab) => (
          <span key={tab}>{tab}</span>
        ))}
      </div>
      <div className="overflow-hidden bg-muted/40 p-3">{children}</div>
    </div>
  );
}

export function TargetAppMockup({ app, field }: { app: TargetApp; field: ReactNode }) {
  let body: ReactNode;
  if (app === "word") {
    body = (
      <WordFrame>
        <div className="mx-auto grid max-w-[340px] gap-1 bg-card p-3 shadow-sm">
          <p className="text-xs font-semibold">Observation</p>
          {field}
        </div>
      </WordFrame>
    );
  } else if (app === "web") {
    body = (
      <div className="grid h-full grid-rows-[auto_1fr]">
        <div className="flex items-center gap-2 border-b border-border px-3 py-1.5">
          <span className="flex gap-1">
            <span className="h-2 w-2 rounded-full bg-destructive" />
            <span className="h-2 w-2 rounded-full bg-gold" />
            <span className="h-2 w-2 rounded-full bg-success" />
          </span>
          <span className="flex-1 rounded bg-muted px-2 text-[10px] text-muted-foreground">cabinet-des-tilleuls.exemple.fr/espace</span>
        </div>
        <div className="grid content-start gap-1.5 p-3">
          <div className="flex items-center justify-between text-xs font-semibold">
            Espace médecin <span className="rounded-full bg-success/15 px-2 text-[10px] text-success">Connecté</span>
          </div>
          <div className="grid gap-1 rounded-md border border-border p-2">
            <p className="text-[11px] font-medium">Note de consultation</p>
            {field}
          </div>
        </div>
      </div>
    );
  } else if (app === "metier") {
    body = (
      <div className="grid h-full grid-cols-[28px_1fr]">
        <div className="grid content-start gap-2 bg-foreground/90 p-1.5 text-[10px] text-background">
          {["user", "calendar", "file-lines", "gear"].map((icon) => (
            <Icon key={icon} icon={icon} />
          ))}
        </div>
        <div className="grid content-start gap-1.5 p-2">
          <div className="flex justify-between text-[11px] font-semibold">
            Dossier patient <span className="font-normal text-muted-foreground">Cabinet</span>
          </div>
          <div className="rounded bg-primary/10 px-2 py-1 text-[10px]">
            <p className="font-medium">Mme Lucie Arnaud, 58 ans</p>
            <p className="text-muted-foreground">Née le 12/04/1968 · N° 004512</p>
          </div>
          <div className="grid gap-1 rounded-md border border-border p-2">
            <p className="text-[11px] font-medium">Observation</p>
            {field}
          </div>
        </div>
      </div>
    );
  } else {
    body = (
      <div className="grid content-start gap-1 p-3 text-[11px]">
        <p className="font-semibold">Nouveau message</p>
        <p className="border-b border-border pb-1">
          <span className="text-muted-foreground">À </span>secretariat@cabinet-des-tilleuls.exemple.fr
        </p>
        <p className="border-b border-border pb-1">
          <span className="text-muted-foreground">Objet </span>Compte rendu — Lucie Arnaud
        </p>
        {field}
      </div>
    );
  }
  return (
    <div
      data-testid={`target-app-${app}`}
      className="h-[222px] w-full max-w-[440px] overflow-hidden rounded-xl border border-border bg-card shadow-sm"
    >
      {body}
    </div>
  );
}

export function PasteAnywhereDemo() {
  const reduced = useMediaQuery(REDUCED_MOTION);
  const [index, setIndex] = useState(0);
  const [written, setWritten] = useState(reduced);
  const [cycle, setCycle] = useState(0);
  const accelerator = settingsStore((s) => s.shortcuts.toggleDictation);

  useEffect(() => {
    if (reduced) {
      setWritten(true);
      return;
    }
    setWritten(false);
    const write = setTimeout(() => setWritten(true), PASTE_TEXT_DELAY_MS);
    const next = setTimeout(() => setIndex((current) => (current + 1) % TARGET_APPS.length), PASTE_NEXT_APP_MS);
    return () => {
      clearTimeout(write);
      clearTimeout(next);
    };
  }, [index, cycle, reduced]);

  const app = TARGET_APPS[index]!;
  const caps = keyCapsOf(accelerator);
  return (
    <div data-testid="paste-anywhere-demo" className="grid justify-items-center gap-3">
      <div role="tablist" aria-label="Applications" className="flex flex-wrap gap-1">
        {TARGET_APPS.map((entry, position) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            aria-selected={position === index}
            onClick={() => {
              setIndex(position);
              setCycle((value) => value + 1);
            }}
            className={mergeClasses(
              "rounded-full px-3 py-1 text-xs",
              position === index ? "bg-primary text-primary-foreground" : "bg-muted hover:bg-muted/70",
            )}
          >
            {entry.label}
          </button>
        ))}
      </div>
      <TargetAppMockup app={app.id} field={<Field text={SAMPLE_OBSERVATION} shown={written} animate={!reduced} />} />
      <p className="flex flex-wrap items-center gap-1 text-xs text-muted-foreground">
        <Icon icon="keyboard" />
        {caps.map((cap, position) => (
          <span key={`${cap}-${position}`} className="flex items-center gap-1">
            {position > 0 ? <span>+</span> : null}
            <kbd data-testid="onboarding-key-cap" className="rounded border border-border bg-card px-1.5 font-medium text-foreground">
              {cap}
            </kbd>
          </span>
        ))}
        <span>lance la dictée même hors de Tolvek.</span>
      </p>
    </div>
  );
}

export const EDIT_DEMO_TIMINGS = { reset: 700, typeChar: 16, afterTyping: 700, confirm: 1_600, press: 500, done: 2_800 } as const;

const EDIT_INSTRUCTION = "Remplace les traitements par ramipril 5 mg le matin, amlodipine 5 mg le soir et atorvastatine 20 mg au coucher.";
const OLD_TREATMENT = "Aucun traitement de fond renseigné.";
const NEW_TREATMENT = "Ramipril 5 mg le matin ; amlodipine 5 mg le soir ; atorvastatine 20 mg au coucher.";

type EditPhase = "reset" | "dictating" | "confirming" | "pressing" | "done";

function ReportSection({ title, children, highlighted }: { title: string; children: ReactNode; highlighted?: boolean }) {
  return (
    <div className={mergeClasses("grid gap-0.5", highlighted ? "border-l-2 border-primary bg-primary/10 pl-2" : undefined)}>
      <p className="text-[11px] font-semibold">{title}</p>
      <p className="text-[11px]">{children}</p>
    </div>
  );
}

export function EditAnywhereDemo() {
  const reduced = useMediaQuery(REDUCED_MOTION);
  const [phase, setPhase] = useState<EditPhase>(reduced ? "done" : "reset");
  const [typed, setTyped] = useState(0);

  useEffect(() => {
    if (reduced) {
      setPhase("done");
      return;
    }
    const timers: ReturnType<typeof setTimeout>[] = [];
    let cancelled = false;
    const wait = (ms: number) =>
      new Promise<void>((resolve) => {
        timers.push(setTimeout(resolve, ms));
      });
    void (async () => {
      while (!cancelled) {
        setPhase("reset");
        setTyped(0);
        await wait(EDIT_DEMO_TIMINGS.reset);
        if (cancelled) return;
        setPhase("dictating");
        for (let count = 1; count <= EDIT_INSTRUCTION.length && !cancelled; count += 1) {
          await wait(EDIT_DEMO_TIMINGS.typeChar);
          setTyped(count);
        }
        await wait(EDIT_DEMO_TIMINGS.afterTyping);
        if (cancelled) return;
        setPhase("confirming");
        await wait(EDIT_DEMO_TIMINGS.confirm);
        if (cancelled) return;
        setPhase("pressing");
        await wait(EDIT_DEMO_TIMINGS.press);
        if (cancelled) return;
        setPhase("done");
        await wait(EDIT_DEMO_TIMINGS.done);
      }
    })();
    return () => {
      cancelled = true;
      timers.forEach(clearTimeout);
    };
  }, [reduced]);

  const edited = phase === "done";
  return (
    <div
      data-testid="edit-anywhere-demo"
      data-phase={phase}
      className="relative h-[260px] w-full max-w-[460px] overflow-hidden rounded-xl border border-border bg-card shadow-sm"
    >
      <WordFrame>
        <div className="mx-auto grid max-w-[380px] gap-1.5 bg-card p-3 shadow-sm">
          <ReportSection title="Motif">Contrôle tensionnel.</ReportSection>
          <ReportSection title="Antécédents">HTA depuis 2019, dyslipidémie.</ReportSection>
          <ReportSection title="Traitements" highlighted={edited}>
            <span data-testid="edit-demo-treatment">{edited ? NEW_TREATMENT : OLD_TREATMENT}</span>
          </ReportSection>
          <ReportSection title="Histoire de la maladie">Chiffres tensionnels élevés en automesure.</ReportSection>
          <ReportSection title="Examen">TA 15/9, auscultation normale.</ReportSection>
          <ReportSection title="Conduite">Adaptation thérapeutique, contrôle à un mois.</ReportSection>
        </div>
      </WordFrame>
      {phase === "dictating" ? (
        <div className="absolute inset-x-4 bottom-4 grid gap-1 rounded-xl border border-border bg-card p-3 text-[11px] shadow-lg">
          <p className="flex items-center gap-2 font-medium">
            <span className="h-2 w-2 animate-pulse rounded-full bg-recording" /> Dictée en cours
          </p>
          <p>{EDIT_INSTRUCTION.slice(0, typed)}</p>
        </div>
      ) : null}
      {phase === "confirming" || phase === "pressing" ? (
        <div className="absolute inset-x-4 bottom-4 grid gap-1.5 rounded-xl border border-border bg-card p-3 text-[11px] shadow-lg">
          <p className="flex items-center justify-between font-medium">
            <span className="flex items-center gap-1">
              <Icon icon="sparkles" /> Confirmer la modification
            </span>
            <Icon icon="xmark" />
          </p>
          <p className="text-muted-foreground">{`« ${EDIT_INSTRUCTION} »`}</p>
          <div className="grid gap-0.5 rounded-md bg-muted/50 p-2">
            <p>
              <span className="font-semibold">1</span> Remplacement · Traitements.{" "}
            </p>
            <p className="text-destructive line-through">− {OLD_TREATMENT}</p>
            <p className="text-success underline">+ {NEW_TREATMENT}</p>
          </div>
          <div className="flex justify-end gap-2">
            <span className="rounded-md border border-border px-2 py-0.5">Annuler</span>
            <span
              className={mergeClasses(
                "rounded-md bg-primary px-2 py-0.5 text-primary-foreground transition-transform",
                phase === "pressing" ? "scale-110" : undefined,
              )}
            >
              Valider
            </span>
          </div>
          <p className="text-[10px] text-muted-foreground">
            Ctrl+Entrée appliquer · Ctrl+. annuler · SpeechMike F1/F2 · ou dites « applique » / « annule »
          </p>
        </div>
      ) : null}
    </div>
  );
}
