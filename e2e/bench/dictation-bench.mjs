// Twenty dictations of five seconds from the tray into the small GTK program,
// on the local backend that answers at once: the time from the stop action to
// the text in the program's field. The local backend does not say how long
// it worked, so its own share (a few milliseconds on loopback) is included:
// the figures are an upper bound of the application's part.
import { existsSync } from 'node:fs';
import { APP_BINARY, waitFor } from '../desktop/lib/process.mjs';
import { backendAnswers } from '../desktop/lib/backend.mjs';
import { TEXT_TARGET, dictate, focusedTarget, signedInApp, spokenWav } from '../desktop/lib/dictation-road.mjs';
import { median } from './lib/report.mjs';

const RUNS = Number(process.env.TOLVEK_BENCH_DICTATIONS ?? 20);
const TARGET_MEDIAN_MS = 150;
// About five seconds of speech at the voice's rate.
const SPOKEN = 'Patient de cinquante-deux ans, adressé pour une douleur thoracique, tension normale, pas de fièvre, auscultation sans particularité.';

for (const [what, file] of [['application', APP_BINARY], ['text-target', TEXT_TARGET]]) {
  if (!existsSync(file)) {
    console.log(`absent : ${what} ${file} (ignoré)`);
    process.exit(0);
  }
}
if (!(await backendAnswers())) {
  console.error('le serveur local ne répond pas');
  process.exit(1);
}

const road = await signedInApp();
const wav = spokenWav(road.profile, SPOKEN);
const times = [];
try {
  for (let i = 0; i < RUNS; i += 1) {
    const target = await focusedTarget(road.app);
    const transcript = `Dictée ${i + 1} : patient de 52 ans, tension normale.`;
    try {
      const { stoppedAt } = await dictate(road.app, { transcript, wav });
      await waitFor(() => target.read() === transcript, { what: `dictation ${i + 1} in the field`, timeout: 30000, interval: 5 }).catch((error) => {
        throw new Error(`${error.message}: ${JSON.stringify(target.read())}`);
      });
      times.push(Math.max(0, target.changedAt() - stoppedAt));
    } finally {
      target.stop();
    }
  }
} finally {
  await road.close();
}

const worst = Math.max(...times);
const mid = median(times);
console.log(`dictées : ${times.length} de ~5 s`);
console.log(`arrêt → texte dans le programme : médiane ${mid.toFixed(0)} ms, pire ${worst.toFixed(0)} ms (cible médiane ≤ ${TARGET_MEDIAN_MS} ms : ${mid <= TARGET_MEDIAN_MS ? 'tenue' : 'dépassée'})`);
