// The phone's page "/remote": the machines of the account, the pairing by the
// number the computer shows, and the phone as the computer's microphone. The
// phone records with its own microphone and recognition connection and posts
// signed start, partial and stop commands to the computer's mailbox.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { MicOrb, ModeSwitch, createDictationStreams } from "@/features/dictation";
import { VoiceRecognitionClient, createBrowserAudioCapture } from "@/features/recognition";
import {
  PairedPhonesList,
  PhonePairing,
  REFUSAL_TEXTS,
  createPhoneLevelReporter,
  createRemoteSender,
  formatCountdown,
  indexedDbKeyStore,
  lastSequence,
  pairingApi,
  phoneRefusalStore,
  rememberSequence,
  type Machine,
  type PhonePairingSession,
  type RemoteCommandKind,
} from "@/features/remote";
import type { DictationMode, RecordMode } from "@/shared/model";
import { authStore, isMobileBrowser } from "@/shared/session";
import { Button, mergeClasses, toast } from "@/shared/ui";
import { useRemoteCaret } from "./layout/layout-feeds";
import { CaretContextBanner } from "./layout/presence-bar";
import { phonePairing } from "./wiring/phone-pairing";

export const MACHINE_LIST_REFRESH_MS = 8_000;
const PHONE_PAIRING_SYNC_MS = 1_000;

/** The machines of the account, refreshed every 8 s while signed in. */
function useMachines(): Machine[] {
  const accessToken = authStore((state) => state.accessToken);
  const [machines, setMachines] = useState<Machine[]>([]);
  useEffect(() => {
    if (!accessToken) return;
    let live = true;
    const refresh = () =>
      void pairingApi.listMachines().then(
        (list) => live && setMachines(list),
        () => undefined,
      );
    refresh();
    const timer = setInterval(refresh, MACHINE_LIST_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [accessToken]);
  return machines;
}

function usePairing() {
  const pairing = phonePairing();
  const version = useSyncExternalStore(
    (listener) => pairing.subscribe(listener),
    () =>
      `${pairing.challenge()?.options?.join(",") ?? "-"}|${pairing.challenge()?.guess ?? "-"}|${pairing.lastOutcome() ?? "-"}|${pairing.session()?.pairingId ?? "-"}`,
  );
  const pending = pairing.challenge() !== null;
  useEffect(() => {
    if (!pending) return;
    void pairing.sync();
    const timer = setInterval(() => void pairing.sync(), PHONE_PAIRING_SYNC_MS);
    return () => clearInterval(timer);
  }, [pairing, pending]);
  return useMemo(() => ({ pairing, version }), [pairing, version]);
}

/**
 * The phone's microphone session: signed commands around one recording. The
 * computer tells the phone of a command it refused or could not do; a refused
 * start ends the recording here, so the phone never shows a dictation that
 * goes nowhere.
 */
function usePhoneMic(session: PhonePairingSession | null) {
  const [recording, setRecording] = useState<DictationMode | null>(null);
  const streams = useMemo(
    () => (session ? createDictationStreams(createBrowserAudioCapture(), new VoiceRecognitionClient()) : null),
    [session],
  );
  const busy = useRef(false);
  /** The ids of the commands this page sent, and the start of the recording in progress. */
  const sent = useRef(new Map<string, RemoteCommandKind>());
  const startId = useRef<string | null>(null);

  // One sender for the pairing, so that every command of it, the stop
  // included, goes out in the order of its number.
  const senderOf = useRef<{ session: PhonePairingSession; send: ReturnType<typeof createRemoteSender> } | null>(null);
  const sender = useCallback(async () => {
    if (!session) throw new Error("Aucun appareillage");
    if (senderOf.current?.session === session) return senderOf.current.send;
    const key = await indexedDbKeyStore.load(session.pairingId);
    if (!key) throw new Error("La clé de ce téléphone est introuvable : appareillez-le de nouveau.");
    if (senderOf.current?.session === session) return senderOf.current.send;
    const send = createRemoteSender({
      api: pairingApi,
      session,
      key,
      lastSeq: () => lastSequence(session.pairingId),
      setLastSeq: (seq) => rememberSequence(session.pairingId, seq),
      sending: (id, kind) => {
        sent.current.set(id, kind);
        if (kind === "start") startId.current = id;
      },
    });
    senderOf.current = { session, send };
    return send;
  }, [session]);

  const start = useCallback(
    async (mode: DictationMode) => {
      if (!streams || busy.current) return;
      busy.current = true;
      sent.current.clear();
      setRecording(mode);
      try {
        const send = await sender();
        await send("start", mode);
        const level = createPhoneLevelReporter((fields) => send("partial", mode, fields));
        await streams.start({
          language: "fr",
          deviceId: null,
          onPartial: (text) => void send("partial", mode, { text, level: level.level() }).catch(() => undefined),
          onAudioLevel: level.onLevel,
          onError: () => undefined,
          onConnectionStatus: () => undefined,
          onWarning: () => undefined,
          onRecordingLimit: () => undefined,
        });
      } catch (error) {
        setRecording(null);
        busy.current = false;
        const message = error instanceof Error && error.message ? error.message : "Impossible de démarrer le micro.";
        toast({ variant: "destructive", title: "Micro téléphone indisponible", description: message });
      }
    },
    [sender, streams],
  );

  const stop = useCallback(async () => {
    const mode = recording;
    if (!streams || !mode) return;
    let text = "";
    const recordMode: RecordMode = mode === "consultation" ? "ambient_transcription" : "voice_dictation";
    try {
      text = await streams.finish(recordMode);
    } catch {
      // The computer is told anyway, so that it ends its session.
    }
    setRecording(null);
    busy.current = false;
    startId.current = null;
    try {
      const send = await sender();
      await send("stop", mode, { text, recordId: streams.lastRecordId() });
    } catch {
      // Without the stop, the computer ends the session after its time-out.
    }
  }, [recording, sender, streams]);

  const refusal = phoneRefusalStore((state) => state.last);
  useEffect(() => {
    if (!refusal || !sent.current.has(refusal.commandId)) return;
    const kind = sent.current.get(refusal.commandId);
    sent.current.delete(refusal.commandId);
    toast({ variant: "destructive", title: "Commande refusée par l’ordinateur", description: REFUSAL_TEXTS[refusal.reason] });
    if (kind !== "start" || refusal.commandId !== startId.current || !streams) return;
    // Nothing of this recording will land on the computer: it ends here, without a stop.
    startId.current = null;
    setRecording(null);
    busy.current = false;
    void streams.finish("voice_dictation").catch(() => undefined);
  }, [refusal, streams]);

  return { recording, start, stop };
}

function Dot({ online }: { online: boolean }) {
  return <span className={mergeClasses("inline-block h-2 w-2 rounded-full", online ? "bg-success" : "bg-warning")} />;
}

function MachineList({ machines, onPair }: { machines: Machine[]; onPair(machine: Machine): void }) {
  return (
    <div data-testid="remote-page" className="grid gap-3">
      <p className="text-sm font-medium text-muted-foreground">Machines du compte</p>
      {machines.map((machine) => (
        <div key={machine.id} data-testid="remote-machine-card" className="grid gap-2 rounded-xl border border-border p-4">
          <p className="font-medium">{machine.name}</p>
          <p className="flex items-center gap-1.5 text-xs text-muted-foreground">
            <Dot online={machine.online} />
            {machine.online ? "En ligne" : "Hors ligne"} · {machine.os} · {machine.version}
          </p>
          <Button data-testid="remote-pair-button" disabled={!machine.online} onClick={() => onPair(machine)}>
            Appareiller
          </Button>
        </div>
      ))}
      <p className="text-xs text-muted-foreground">
        Un nombre s’affichera sur l’ordinateur. Vous choisirez le même parmi trois propositions ici.
      </p>
    </div>
  );
}

function NumberPicker({ pairing }: { pairing: PhonePairing }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 500);
    return () => clearInterval(timer);
  }, []);
  const challenge = pairing.challenge();
  if (!challenge) return null;
  const remaining = formatCountdown(challenge.expiresAt - now);
  return (
    <div className="grid gap-4 text-center">
      <p className="text-sm">Regardez l’écran de {challenge.machineName}, puis tapez le nombre correspondant.</p>
      <p className="text-xs text-muted-foreground">Valable encore {remaining}</p>
      {challenge.options ? (
        <div role="group" aria-label="Choisir le nombre affiché sur l’ordinateur" className="grid grid-cols-3 gap-3">
          {challenge.options.map((value) => (
            <Button
              key={value}
              data-testid="remote-code-option"
              aria-label={`Nombre ${value}`}
              disabled={challenge.guess !== null}
              className="h-20 text-3xl"
              variant={challenge.guess === value ? "default" : "outline"}
              onClick={() => void pairing.guess(value)}
            >
              {value}
            </Button>
          ))}
        </div>
      ) : (
        <p className="text-sm text-muted-foreground">En attente de l’ordinateur…</p>
      )}
      <p className="text-xs text-muted-foreground">
        {challenge.guess === null
          ? "Un seul de ces nombres est affiché sur l’ordinateur. Un seul essai."
          : "Confirmez l’appareillage sur l’ordinateur."}
      </p>
      <p className="text-sm">
        Code de ce téléphone :{" "}
        <span data-testid="remote-pair-fingerprint" className="font-mono">
          {challenge.fingerprint}
        </span>
      </p>
      <p className="text-xs text-muted-foreground">Appareillez seulement si l’ordinateur affiche le même code.</p>
      <Button variant="outline" onClick={() => void pairing.cancel()}>
        Annuler
      </Button>
    </div>
  );
}

const OUTCOME_TEXT = {
  wrong: "Ce n’est pas le nombre affiché sur l’ordinateur. Relancez l’appareillage.",
  expired: "Le code a expiré. Relancez l’appareillage.",
  refused: "L’ordinateur a refusé l’appareillage.",
} as const;

function ControlPanel({ session, onUnpair }: { session: PhonePairingSession; onUnpair(): void }) {
  const { recording, start, stop } = usePhoneMic(session);
  const [tab, setTab] = useState<"dictation" | "consultation">("dictation");
  const [mode, setMode] = useState<"dictation" | "assistant">("dictation");
  const toggle = (wanted: DictationMode) => void (recording ? stop() : start(wanted));
  const caret = useRemoteCaret();
  return (
    <div data-testid="remote-speechmike" className="grid gap-4">
      <p className="sr-only">
        Appareillé avec {session.machineName}. Le micro est celui du téléphone. L’ordinateur affiche l’overlay ou le document selon le
        focus.
      </p>
      <div>
        <p className="font-medium">{session.machineName}</p>
        <p className="text-xs text-muted-foreground">Micro téléphone · overlay de l’ordinateur</p>
      </div>
      <div data-testid="remote-mode-switcher" role="tablist" aria-label="Dictée ou consultation" className="grid grid-cols-2 gap-2">
        <Button
          data-testid="remote-tab-dictation"
          role="tab"
          aria-selected={tab === "dictation"}
          disabled={recording !== null}
          variant={tab === "dictation" ? "default" : "outline"}
          onClick={() => setTab("dictation")}
        >
          Dictée
        </Button>
        <Button
          data-testid="remote-tab-consultation"
          role="tab"
          aria-selected={tab === "consultation"}
          disabled={recording !== null}
          variant={tab === "consultation" ? "default" : "outline"}
          onClick={() => setTab("consultation")}
        >
          Consultation
        </Button>
      </div>
      {tab === "dictation" ? (
        <div data-testid="remote-dictation-commands" className="grid justify-items-center gap-3">
          <ModeSwitch mode={mode} locked={recording !== null} onSwitch={() => setMode(mode === "dictation" ? "assistant" : "dictation")} />
          <MicOrb
            state={recording && recording !== "consultation" ? "recording" : "idle"}
            size="lg"
            ariaLabel={
              recording
                ? "Arrêter la dictée"
                : mode === "assistant"
                  ? "Démarrer l’assistant vers l’ordinateur"
                  : "Démarrer la dictée vers l’ordinateur"
            }
            onClick={() => toggle(mode)}
          />
          <p className="text-sm text-muted-foreground">{recording ? "Dictée depuis le téléphone" : "Prêt à dicter vers l’ordinateur"}</p>
          <CaretContextBanner
            caret={caret}
            variant="full"
            mode={mode}
            {...(recording === null && mode === "dictation" ? { onSwitchMode: () => setMode("assistant") } : {})}
          />
        </div>
      ) : (
        <div className="grid justify-items-center gap-3">
          <Button
            data-testid="remote-consult-orb"
            className="h-24 w-24 rounded-full"
            aria-label={recording === "consultation" ? "Arrêter l’écoute" : "Démarrer l’écoute vers l’ordinateur"}
            onClick={() => toggle("consultation")}
          >
            {recording === "consultation" ? "Stop" : "Écoute"}
          </Button>
          <p className="text-sm text-muted-foreground">
            {recording === "consultation" ? "Écoute depuis le téléphone" : "Consultation ambiante vers l’ordinateur"}
          </p>
        </div>
      )}
      <Button
        data-testid="remote-unpair"
        variant="outline"
        onClick={async () => {
          if (recording) await stop();
          onUnpair();
        }}
      >
        Désappareiller
      </Button>
    </div>
  );
}

/** On the computer, "/remote" lists the phones paired with it; on a phone, it is the phone's page. */
export function RemotePage() {
  return isMobileBrowser() ? (
    <PhoneRemotePage />
  ) : (
    <div className="mx-auto grid max-w-md gap-4 p-4">
      <PairedPhonesList />
    </div>
  );
}

function PhoneRemotePage() {
  const machines = useMachines();
  const { pairing } = usePairing();
  const user = authStore((state) => state.user);
  const [pairedHere, setPairedHere] = useState(false);
  const session = pairing.session();
  const challenge = pairing.challenge();
  const outcome = pairing.lastOutcome();

  useEffect(() => {
    if (outcome === "paired") setPairedHere(true);
  }, [outcome]);

  const begin = async (machine: Machine) => {
    const result = await pairing.begin(machine, machines);
    if (result === "unknown-machine")
      toast({ variant: "destructive", title: "Machine introuvable", description: "Cette machine n’est plus annoncée sur le compte." });
    if (result === "unavailable")
      toast({
        variant: "destructive",
        title: "Appareillage indisponible",
        description: "La demande n’a pas pu être envoyée à l’ordinateur. Réessayez.",
      });
    if (result === "busy")
      toast({
        variant: "destructive",
        title: "Appareillage déjà en cours",
        description: "Un autre appareillage est en cours avec cet ordinateur ; il n’est pas remplacé. Réessayez dans une minute.",
      });
  };

  let content;
  if (challenge) content = <NumberPicker pairing={pairing} />;
  else if (pairedHere && session) {
    content = (
      <div data-testid="remote-pair-success" className="grid gap-3">
        <p className="font-medium">Appareillé avec {session.machineName}</p>
        <p className="text-sm text-muted-foreground">
          Ce téléphone est le micro. Le texte sera collé dans le programme au premier plan sur l’ordinateur — pas dans un document Tolvek
          ici.
        </p>
        <Button data-testid="remote-continue" onClick={() => setPairedHere(false)}>
          Continuer
        </Button>
        <Button data-testid="remote-unpair" variant="outline" onClick={() => void pairing.unpair()}>
          Désappareiller
        </Button>
      </div>
    );
  } else if (session && !machines.some((machine) => machine.id === session.machineId && machine.online)) {
    content = (
      <div className="grid gap-3">
        <p className="flex items-center gap-2 font-medium">
          {session.machineName} <Dot online={false} /> Hors ligne
        </p>
        <p className="text-sm text-muted-foreground">
          Tolvek n’est plus joignable sur cet ordinateur. Dictée et Assistant sont indisponibles tant que le poste n’est pas rallumé et
          connecté au même compte.
        </p>
        <Button data-testid="remote-unpair" variant="outline" onClick={() => void pairing.unpair()}>
          Désappareiller
        </Button>
      </div>
    );
  } else if (session) content = <ControlPanel session={session} onUnpair={() => void pairing.unpair()} />;
  else if (machines.length === 0) {
    const who = [[user?.firstName, user?.lastName].filter(Boolean).join(" "), user?.email].filter(Boolean).join(" · ");
    content = (
      <div data-testid="remote-placeholder" className="grid gap-2">
        <p className="font-medium">Aucune machine sur ce compte</p>
        <p className="text-sm text-muted-foreground">
          Ouvrez Velkaro Tolvek sur votre ordinateur, connecté au même compte. L’appareillage n’est jamais automatique.
        </p>
        {who ? <p className="text-xs text-muted-foreground">{who}</p> : null}
      </div>
    );
  } else content = <MachineList machines={machines} onPair={(machine) => void begin(machine)} />;

  return (
    <div className="mx-auto grid max-w-md gap-4 p-4">
      {outcome && outcome !== "paired" && !challenge ? (
        <p role="alert" data-testid="remote-pair-error" className="rounded-lg border border-destructive p-3 text-sm text-destructive">
          {OUTCOME_TEXT[outcome]}
        </p>
      ) : null}
      {content}
    </div>
  );
}
