// Twenty dictations of five seconds into the small GTK program, each started
// with the dictation shortcut and stopped from the tray, on the local backend
// that answers at once: the time from the press to the first sound the
// application keeps, and from the stop action to the text in the program's
// field, and where it goes.
//
// The press is timed before xdotool types it, the first sound kept by the
// host's log line of the capture's first microphone block: everything the
// capture gives from that block on is sent, in order (the end-to-end suite
// "speaking at the press" checks the recording). The first dictation after
// start-up is printed apart: its connection and sound stream start cold. The local backend does
// not say how long it worked, so its own share (a few milliseconds on
// loopback) is included: the figures are an upper bound of the application's
// part.
//
// The stop action is the tray's menu event as a panel sends it: over a
// session-bus connection held for the whole run (the test tool
// `bus-caller`), `stoppedAt` being the moment the call is handed to it, once
// the spoken file has finished playing. Before, a gdbus process was started
// for each stop, and its start and bus connection (some 30 ms) were counted
// as the application's.
//
// The stages, each timed from the stop action: the click received by the
// application (its debug log line of the tray's menu; what comes before it
// is the bus's delivery of the call), the last audio chunk sent
// (the send time the page writes into the chunk), its acknowledgement and
// the final text (when the backend sent them), the start of the paste (the
// application's debug log line of `inject_text`), the text in the field (the
// field file's modification time). Beside them, the longest stall of the
// application's main loop while the text goes in (from the stop action to
// the text in the field), as its loop probe logged it.
import { waitFor } from "../desktop/lib/process.mjs";
import { recordingOf } from "../desktop/lib/backend.mjs";
import { openBusCaller } from "../desktop/lib/dbus.mjs";
import {
  BUS_CALLER,
  dictate,
  dictationShortcutReady,
  focusedTarget,
  pressDictationShortcut,
  signedInApp,
  spokenWav,
} from "../desktop/lib/dictation-road.mjs";
import { median } from "./lib/report.mjs";
import { MAIN_LOOP_PROBE_ENV, firstMarkAfter, longestStall, renderStages, renderStall, slowCommands } from "./lib/stages.mjs";
import { requireTargetRoad } from "./lib/target-road.mjs";

const RUNS = Number(process.env.TOLVEK_BENCH_DICTATIONS ?? 20);
const TARGET_MEDIAN_MS = 40;
const TARGET_WORST_MS = 80;
const TARGET_FIRST_SOUND_MS = 150;
const INJECT_MARK = "inject_text : collage demandé";
const FIRST_BLOCK_MARK = "premier bloc micro de l’écoute";
const TRAY_CLICK_MARK = "menu de la zone de notification";
// About five seconds of speech at the voice's rate.
const SPOKEN =
  "Patient de cinquante-deux ans, adressé pour une douleur thoracique, tension normale, pas de fièvre, auscultation sans particularité.";

await requireTargetRoad();

const road = await signedInApp({ env: MAIN_LOOP_PROBE_ENV });
const bus = await openBusCaller(BUS_CALLER);
const wav = spokenWav(road.profile, SPOKEN);
await dictationShortcutReady(road.app);
const firstSound = [];
const times = [];
const stalls = [];
const slow = [];
const stages = { click: [], sent: [], acked: [], stopped: [], transcript: [], inject: [] };
const fromClick = [];
try {
  for (let i = 0; i < RUNS; i += 1) {
    const target = await focusedTarget(road.app);
    const transcript = `Dictée ${i + 1} : patient de 52 ans, tension normale.`;
    try {
      const { sessionId, startedAt, stoppedAt } = await dictate(road.app, { transcript, wav, start: pressDictationShortcut, bus });
      const firstBlockAt = firstMarkAfter(road.app.driver.output(), FIRST_BLOCK_MARK, startedAt);
      firstSound.push(firstBlockAt === null ? null : firstBlockAt - startedAt);
      await waitFor(() => target.read() === transcript, { what: `dictation ${i + 1} in the field`, timeout: 30000, interval: 5 }).catch(
        (error) => {
          throw new Error(`${error.message}: ${JSON.stringify(target.read())}`);
        },
      );
      times.push(Math.max(0, target.changedAt() - stoppedAt));
      const clickAt = firstMarkAfter(road.app.driver.output(), TRAY_CLICK_MARK, stoppedAt);
      stages.click.push(clickAt === null ? null : clickAt - stoppedAt);
      if (clickAt !== null) fromClick.push(Math.max(0, target.changedAt() - clickAt));
      stalls.push(longestStall(road.app.driver.output(), stoppedAt, target.changedAt()));
      slow.push(...slowCommands(road.app.driver.output(), stoppedAt, target.changedAt()));
      const { timeline } = await recordingOf(sessionId);
      const since = (at) => (typeof at === "number" ? at - stoppedAt : null);
      stages.sent.push(since(timeline?.last_chunk_sent_at));
      stages.acked.push(since(timeline?.last_chunk_acked_at));
      stages.stopped.push(since(timeline?.stop_received_at));
      stages.transcript.push(since(timeline?.transcript_sent_at));
      stages.inject.push(since(firstMarkAfter(road.app.driver.output(), INJECT_MARK, stoppedAt)));
    } finally {
      target.stop();
    }
  }
} finally {
  await bus.close();
  await road.close();
}

const worst = Math.max(...times);
const mid = median(times);
console.log(`dictées : ${times.length} de ~5 s`);
const [cold, ...warm] = firstSound;
const fmt = (value) => (value === null || value === undefined ? "n/a" : `${value.toFixed(0)} ms`);
const warmSeen = warm.filter((value) => value !== null);
const soundWorst = firstSound.some((value) => value === null) ? null : Math.max(...firstSound);
console.log(
  `appui sur le raccourci → premier son gardé : première dictée ${fmt(cold)}, suivantes médiane ${fmt(warmSeen.length ? median(warmSeen) : null)}, ` +
    `pire ${fmt(soundWorst)} (cible ≤ ${TARGET_FIRST_SOUND_MS} ms : ${soundWorst !== null && soundWorst <= TARGET_FIRST_SOUND_MS ? "tenue" : "dépassée"})`,
);
console.log(
  renderStages([
    ["clic reçu par l’application", stages.click],
    ["dernier bloc audio envoyé", stages.sent],
    ["accusé de ce bloc", stages.acked],
    ["arrêt reçu par le serveur", stages.stopped],
    ["texte final envoyé", stages.transcript],
    ["appel de inject_text", stages.inject],
    ["texte dans le programme", times],
  ]),
);
console.log(renderStall("pendant la livraison", stalls));
if (slow.length) console.log(`travail de plus de 10 ms sur le fil principal : ${slow.join(", ")}`);
if (fromClick.length) {
  console.log(
    `clic reçu par l’application → texte dans le programme : médiane ${median(fromClick).toFixed(0)} ms, ` +
      `pire ${Math.max(...fromClick).toFixed(0)} ms`,
  );
}
const held = mid <= TARGET_MEDIAN_MS && worst <= TARGET_WORST_MS;
console.log(
  `arrêt → texte dans le programme : médiane ${mid.toFixed(0)} ms, pire ${worst.toFixed(0)} ms ` +
    `(cible médiane ≤ ${TARGET_MEDIAN_MS} ms, pire ≤ ${TARGET_WORST_MS} ms : ${held ? "tenue" : "dépassée"})`,
);
