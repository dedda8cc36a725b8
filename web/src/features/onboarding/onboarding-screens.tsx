import type { ReactNode } from "react";
import { ShortcutField } from "@/features/settings";
import { MASCOT_PICTURES } from "@/shared/assets";
import { Button, Icon } from "@/shared/ui";
import { EditAnywhereDemo, PasteAnywhereDemo } from "./demos";
import { ONBOARDING_STEP_TITLES, type OnboardingStep } from "./onboarding-model";
import { onboardingStore } from "./onboarding-store";

export const ONBOARDING_PICTURES = {
  nuage: MASCOT_PICTURES["fenno-nuage-cut"],
  invite: MASCOT_PICTURES["fenno-invite-cut"],
  suivre: MASCOT_PICTURES["fenno-suivre-cut"],
  speechmike: MASCOT_PICTURES["fenno-speechmike-cut"],
  guard: MASCOT_PICTURES["fenno-guard-cut"],
  wink: MASCOT_PICTURES["fenno-wink-cut"],
  modeDictee: MASCOT_PICTURES["fenno-mode-dictee-cut"],
  modeAssistant: MASCOT_PICTURES["fenno-mode-assistant-cut"],
  modeAmbiante: MASCOT_PICTURES["fenno-mode-ambiante-cut"],
  thumbDictee: MASCOT_PICTURES["fenno-mode-dictee-thumb"],
  thumbAssistant: MASCOT_PICTURES["fenno-mode-assistant-thumb"],
  thumbAmbiante: MASCOT_PICTURES["fenno-mode-ambiante-thumb"],
} as const;

type Picture = keyof typeof ONBOARDING_PICTURES;

const PICTURE_TEXTS: Partial<Record<Picture, string>> = {
  nuage: "Fenno, le renard mascotte de Velkaro, vous salue depuis un nuage",
  invite: "Fenno, le renard mascotte de Velkaro, vous invite à découvrir les modes",
  suivre: "Fenno, le renard mascotte de Velkaro, vous montre le chemin",
  speechmike: "Fenno, le renard mascotte de Velkaro, tient un micro de dictée",
  guard: "Fenno, le renard mascotte de Velkaro, monte la garde devant vos données",
  wink: "Fenno, le renard mascotte de Velkaro, vous fait un clin d’œil",
  modeDictee: "Fenno dicte un courrier",
  modeAssistant: "Fenno échange avec son assistant",
  modeAmbiante: "Fenno écoute une consultation",
};

export const DOWNLOAD_PAGE_PATH = "/telecharger";

export function OnboardingSlide({ picture, width = 38, children }: { picture: Picture; width?: number; children: ReactNode }) {
  return (
    <div
      className="grid min-h-0 gap-6 md:grid-cols-[var(--picture)_1fr] md:items-center"
      style={{ "--picture": `${width}%` } as React.CSSProperties}
    >
      <img
        src={ONBOARDING_PICTURES[picture]}
        alt={PICTURE_TEXTS[picture] ?? "Fenno"}
        className="mx-auto max-h-36 object-contain md:max-h-full"
      />
      <div className="grid content-start gap-4">{children}</div>
    </div>
  );
}

function Heading({ step }: { step: OnboardingStep }) {
  return (
    <h2 id="onboarding-heading" className="text-2xl font-semibold">
      {ONBOARDING_STEP_TITLES[step]}
    </h2>
  );
}

function Card({ title, children, badge, thumb }: { title: string; children: ReactNode; badge?: string; thumb?: Picture }) {
  return (
    <div className="flex gap-3 rounded-xl border border-border p-3">
      {thumb ? <img src={ONBOARDING_PICTURES[thumb]} alt="" className="h-12 w-12 shrink-0 rounded-lg object-cover" /> : null}
      <div className="grid gap-1">
        <p className="flex flex-wrap items-center gap-2 text-sm font-semibold">
          {title}
          {badge ? <span className="rounded-full bg-primary/10 px-2 text-xs font-medium text-primary">{badge}</span> : null}
        </p>
        <p className="text-sm text-muted-foreground">{children}</p>
      </div>
    </div>
  );
}

function Chips({ items }: { items: readonly string[] }) {
  return (
    <ul className="flex flex-wrap gap-2">
      {items.map((item) => (
        <li key={item} className="rounded-full bg-muted px-3 py-1 text-xs">
          {item}
        </li>
      ))}
    </ul>
  );
}

interface BeforeAfterProps {
  before: ReactNode;
  beforeLabel: string;
  after: ReactNode;
  afterNote?: string;
}

function BeforeAfter({ before, beforeLabel, after, afterNote }: BeforeAfterProps) {
  return (
    <div className="grid items-center gap-2 text-sm md:grid-cols-[1fr_auto_1fr]">
      <div className="grid gap-1 rounded-xl bg-muted/60 p-3">
        <p className="text-xs font-semibold text-muted-foreground">{beforeLabel}</p>
        <div>{before}</div>
      </div>
      <Icon icon="arrow-right" className="justify-self-center text-muted-foreground" />
      <div className="grid gap-1 rounded-xl border border-primary/30 bg-primary/5 p-3">
        <p className="text-xs font-semibold text-muted-foreground">
          Texte en sortie{afterNote ? <span className="font-normal"> · {afterNote}</span> : null}
        </p>
        <div>{after}</div>
      </div>
    </div>
  );
}

const DICTATED = "Mme Lucie Arnaud, 58 ans, suivie pour une hypertension sous ramipril, consulte pour des céphalées depuis trois jours.";

function Lead({ children }: { children: ReactNode }) {
  return <p className="text-base text-muted-foreground">{children}</p>;
}

/** One stage of the guide: its picture and title, then most often a lead text above what the stage shows. */
function Stage({
  step,
  picture,
  width,
  kicker,
  lead,
  children,
}: {
  step: OnboardingStep;
  picture: Picture;
  width?: number;
  /** A short line above the title. */
  kicker?: string;
  lead?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <OnboardingSlide picture={picture} width={width}>
      {kicker ? <p className="text-sm font-semibold uppercase tracking-wide text-primary">{kicker}</p> : null}
      <Heading step={step} />
      {lead ? <Lead>{lead}</Lead> : null}
      {children}
    </OnboardingSlide>
  );
}

/** A stage that presents one dictation mode: what the user says, what comes out, and its strengths. */
function ModeStage({
  step,
  picture,
  lead,
  sample,
  strengths,
}: {
  step: OnboardingStep;
  picture: Picture;
  lead: string;
  sample: BeforeAfterProps;
  strengths: readonly string[];
}) {
  return (
    <Stage step={step} picture={picture} lead={lead}>
      <BeforeAfter {...sample} />
      <Chips items={strengths} />
    </Stage>
  );
}

/** A report's first sections ("Motif : …"), cut short when `more` is set. */
function ReportSample({ sections, more = false }: { sections: ReadonlyArray<readonly [string, string]>; more?: boolean }) {
  return (
    <div className="grid gap-1">
      {sections.map(([title, text]) => (
        <p key={title}>
          <strong>{title}</strong> : {text}
        </p>
      ))}
      {more ? <p>…</p> : null}
    </div>
  );
}

const CONVERSATION: ReadonlyArray<readonly [string, string]> = [
  ["Vous.", "Qu’est-ce qui vous amène ?"],
  ["Patient.", "J’ai mal à la tête depuis trois jours."],
  ["Vous.", "Plutôt le matin ou le soir ?"],
  ["Patient.", "Surtout le matin, au réveil."],
];

export function OnboardingScreen({ step, isDesktop }: { step: OnboardingStep; isDesktop: boolean }) {
  switch (step) {
    case "welcome":
      return (
        <Stage
          step={step}
          picture="nuage"
          lead={
            <>
              Vous avez fait le bon choix{"\u00a0"}! Velkaro Tolvek est une application d’intelligence artificielle pour médecin qui va vous
              permettre de gagner un temps précieux dans beaucoup de vos tâches. Je vous montre{"\u00a0"}?
            </>
          }
        />
      );
    case "modes":
      return (
        <Stage step={step} picture="invite">
          <div className="grid gap-2">
            <Card title="Mode dictée vocale" thumb="thumbDictee">
              Dictez, Tolvek écrit mot pour mot, tout simplement.
            </Card>
            <Card title="Mode Assistant IA" thumb="thumbAssistant">
              Présentez des informations comme si vous parliez à votre secrétaire ou à un confrère, Tolvek les structure et rédige un
              rapport structuré.
            </Card>
            <Card title="Mode Consultation ambiante" thumb="thumbAmbiante">
              Lancez l’écoute ambiante quand vous êtes avec votre patient, une fois terminé votre rapport est prêt.
            </Card>
          </div>
        </Stage>
      );
    case "mode-dictation":
      return (
        <ModeStage
          step={step}
          picture="modeDictee"
          lead="Vous parlez, Tolvek écrit mot pour mot. Idéal pour une note, un courrier ou un compte rendu que vous dictez déjà comme à une secrétaire."
          sample={{ beforeLabel: "Texte dicté", before: DICTATED, after: DICTATED, afterNote: "Identique — mot pour mot" }}
          strengths={[
            "Transcription ultra rapide, même pour des audios longs",
            "Très bonne reconnaissance des termes médicaux et noms de médicaments",
            "Vocabulaire personnalisable",
          ]}
        />
      );
    case "mode-assistant":
      return (
        <ModeStage
          step={step}
          picture="modeAssistant"
          lead="Présentez le patient comme à un confrère ou à votre secrétaire. Tolvek structure et rédige le compte rendu selon vos modèles."
          sample={{
            beforeLabel: "Texte retranscrit",
            before:
              "Alors je vois Mme Arnaud, 58 ans, hypertendue sous ramipril, elle a mal à la tête depuis trois jours, l’examen neuro est normal, tension à 14/8.",
            after: (
              <ReportSample
                sections={[
                  ["Motif", "céphalées depuis trois jours."],
                  ["Anamnèse", "patiente de 58 ans, HTA traitée par ramipril."],
                  ["Examen", "examen neurologique normal, TA 14/8."],
                ]}
                more
              />
            ),
          }}
          strengths={[
            "Modèles de compte rendus personnalisables",
            "Raccourcis textes types personnalisables et adaptés par l’IA",
            "Modifications intelligentes d’un compte rendu existant",
          ]}
        />
      );
    case "mode-ambient":
      return (
        <ModeStage
          step={step}
          picture="modeAmbiante"
          lead="Lancez l’écoute et parlez avec votre patient. À la fin de la consult, le rapport est prêt — sans rien dicter après."
          sample={{
            beforeLabel: "Texte dicté",
            before: (
              <div className="grid gap-0.5">
                {CONVERSATION.map(([speaker, words]) => (
                  <p key={words}>
                    <strong>{speaker}</strong> {words}
                  </p>
                ))}
              </div>
            ),
            after: (
              <ReportSample
                sections={[
                  ["Motif", "céphalées depuis trois jours."],
                  ["Caractéristiques", "matinales, au réveil."],
                  ["Conduite à proposer", "Observation selon le modèle de la consultation."],
                ]}
              />
            ),
          }}
          strengths={[
            "Audios de conversation médecin patient conservés 24h seulement pour le support technique, définitivement supprimés ensuite",
            "Modèles personnalisés en fonction du type de consultation",
            "Compatible avec n’importe quel logiciel de téléconsultation",
          ]}
        />
      );
    case "anywhere":
      if (isDesktop) {
        return (
          <Stage step={step} picture="suivre" lead="Dictez une fois : le texte se colle dans le champ où se trouve votre curseur.">
            <PasteAnywhereDemo />
          </Stage>
        );
      }
      return (
        <Stage
          step={step}
          picture="suivre"
          lead={
            <>
              Sur le web et le téléphone, Tolvek transcrit ici, dans l’app. Pour que le texte s’écrive{" "}
              <strong>directement au curseur</strong> — dans Word, votre DPI, un mail, n’importe quel logiciel — il faut l’
              <strong>application de bureau</strong> Velkaro Tolvek.
            </>
          }
        >
          <a
            href={DOWNLOAD_PAGE_PATH}
            target="_blank"
            rel="noreferrer"
            data-testid="onboarding-download-desktop"
            className="grid gap-1 rounded-xl border border-primary/40 bg-primary/5 p-3 hover:bg-primary/10"
          >
            <span className="text-sm font-semibold">Télécharger l’application de bureau</span>
            <span className="text-xs text-muted-foreground">
              Windows et macOS — le texte s’écrit au curseur, dans n’importe quel logiciel.
            </span>
          </a>
          <p className="text-xs text-muted-foreground">En attendant, vous pouvez continuer à dicter ici et copier le texte.</p>
        </Stage>
      );
    case "edit-anywhere":
      return (
        <Stage
          step={step}
          picture="suivre"
          width={30}
          lead="Dictez une correction : Tolvek propose le diff, vous validez, le document se met à jour — sans copier-coller."
        >
          <EditAnywhereDemo />
        </Stage>
      );
    case "voice":
      return (
        <Stage step={step} picture="speechmike">
          <div className="grid gap-2">
            <Card title="Micro du poste" badge="Recommandé pour l’ambiante">
              Si votre ordinateur dispose d’un microphone, vous pouvez vous en servir. C’est ce qui est recommandé pour la consultation
              ambiante.
            </Card>
            <Card title="Philips SpeechMike">Compatible avec votre micro Philips SpeechMike, si vous en disposez.</Card>
            <Card title="Téléphone">
              Connectez votre téléphone à l’application Velkaro Tolvek avec le même compte utilisateur : dictez en temps réel et contrôlez
              votre ordinateur depuis votre téléphone.
            </Card>
          </div>
        </Stage>
      );
    case "hds":
      return (
        <Stage step={step} picture="guard">
          <div className="grid gap-2 sm:grid-cols-2">
            <Card title="Serveurs HDS certifiés en France">Hébergement sur des serveurs certifiés HDS, en France.</Card>
            <Card title="IA sur serveurs français">Certifiée HDS, sans aucune rétention de données.</Card>
            <Card title="Reconnaissance vocale française">Certifiée HDS, sans aucune rétention de données.</Card>
            <Card title="Audios de consultation">
              Les audios de conversation médecin–patient sont conservés 24 h seulement, pour le support technique.
            </Card>
          </div>
        </Stage>
      );
    case "setup":
      return (
        <Stage step={step} picture="suivre" lead="Rien n’est obligatoire — vous pourrez y revenir plus tard depuis le menu.">
          <div className="grid gap-2">
            <SetupCard icon="fa-file-lines" title="Modèles" text="Observation, courrier, certificat — plus vos consignes à l’IA.">
              <Button
                variant="outline"
                size="sm"
                data-testid="onboarding-create-template"
                onClick={() => onboardingStore.getState().setOverlay("template")}
              >
                Créer un modèle
              </Button>
            </SetupCard>
            <SetupCard icon="fa-rabbit" title="Raccourcis texte" text="Un déclencheur dicté, et Tolvek insère votre paragraphe type.">
              <Button
                variant="outline"
                size="sm"
                data-testid="onboarding-create-shortcut"
                onClick={() => onboardingStore.getState().setOverlay("shortcut")}
              >
                Ajouter un raccourci
              </Button>
            </SetupCard>
          </div>
        </Stage>
      );
    case "keyboard":
      return (
        <Stage
          step={step}
          picture="suivre"
          lead="Ils marchent même quand Tolvek est en arrière-plan. Cliquez sur un raccourci pour le modifier — vous pourrez aussi les changer plus tard dans Paramètres."
        >
          <div className="grid divide-y divide-border rounded-xl border border-border px-4">
            <ShortcutField action="pushToTalk" label="Push-to-talk (maintenir)" />
            <ShortcutField action="toggleDictation" label="Dictée continue (démarrer / arrêter)" />
            <ShortcutField action="switchMode" label="Basculer Dictée / Assistant" />
            <ShortcutField action="toggleAmbient" label="Consultation ambiante" />
          </div>
        </Stage>
      );
    case "ready":
      return (
        <Stage
          step={step}
          picture="wink"
          kicker="C’est parti"
          lead="Placez le curseur, lancez Tolvek — et passez à votre prochaine consult. L’écriture, c’est pour lui."
        />
      );
  }
}

function SetupCard({ icon, title, text, children }: { icon: string; title: string; text: string; children: ReactNode }) {
  return (
    <div className="flex items-center gap-3 rounded-xl border border-border p-3">
      <span className="inline-flex h-10 w-10 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
        <Icon icon={icon} />
      </span>
      <div className="grid flex-1 gap-0.5">
        <p className="text-sm font-semibold">{title}</p>
        <p className="text-xs text-muted-foreground">{text}</p>
      </div>
      {children}
    </div>
  );
}
