// Three voice edits in the small GTK program, as the physician makes them:
// an assistant dictation from the tray says what to change, the overlay
// previews it, Ctrl+Enter applies it. The longest stall of the
// application's main loop from each stop action to the edited text in the
// program's field, as its loop probe logged it. The test microphone may
// take up to 2 s to give its first block: the waits leave room for it.
// TOLVEK_BENCH_APP_LOG names a file for the application's log of the run.
import { writeFileSync } from "node:fs";
import { run, waitFor } from "../desktop/lib/process.mjs";
import { dictate, focusedTarget, overlayText, signedInApp, slotFree, spokenWav } from "../desktop/lib/dictation-road.mjs";
import { MAIN_LOOP_PROBE_ENV, longestStall, renderStall, slowCommands } from "./lib/stages.mjs";
import { requireTargetRoad } from "./lib/target-road.mjs";

const EDITS = 3;
const INITIAL = "Bilan : hyperkaliémie à 5,9 mmol/l. Contrôle demain.";
const EDITED = "Bilan : hypokaliémie à 5,9 mmol/l. Contrôle demain.";
const INSTRUCTION = "remplace hyperkaliémie par hypokaliémie";

await requireTargetRoad();

const road = await signedInApp({ env: MAIN_LOOP_PROBE_ENV });
const wav = spokenWav(road.profile, "Remplace hyperkaliémie par hypokaliémie.");
const stalls = [];
const slow = [];
try {
  for (let i = 0; i < EDITS; i += 1) {
    // A voice edit's dictation holds the dictation slot until it has ended
    // (its modification in the history): a start before that is refused.
    if (i > 0) await waitFor(() => slotFree(road.token), { what: `the end of voice edit ${i}`, timeout: 20000 });
    const target = await focusedTarget(road.app, { args: [`--text=${INITIAL}`] });
    try {
      const { stoppedAt } = await dictate(road.app, {
        // The first one puts the dictation in assistant mode, which stays.
        transcript: i === 0 ? `Mode assistant, ${INSTRUCTION}` : INSTRUCTION,
        wav,
      });
      await waitFor(async () => (await overlayText(road.app)).includes("Remplacement"), { what: `preview ${i + 1}`, timeout: 30000 });
      await run("xdotool", ["key", "ctrl+Return"]);
      await waitFor(() => target.read() === EDITED, { what: `edit ${i + 1} in the field`, timeout: 15000, interval: 5 });
      stalls.push(longestStall(road.app.driver.output(), stoppedAt, target.changedAt()));
      slow.push(...slowCommands(road.app.driver.output(), stoppedAt, target.changedAt()));
    } finally {
      target.stop();
    }
  }
} finally {
  if (process.env.TOLVEK_BENCH_APP_LOG) writeFileSync(process.env.TOLVEK_BENCH_APP_LOG, road.app.driver.output());
  await road.close();
}
console.log(`modifications vocales : ${stalls.length}, plus long arrêt de chacune : ${stalls.map((stall) => stall.ms).join(", ")} ms`);
console.log(renderStall("pendant les modifications vocales", stalls));
if (slow.length) console.log(`travail de plus de 10 ms sur le fil principal : ${slow.join(", ")}`);
