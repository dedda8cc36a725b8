// Reading a long field of a large web record in Chromium: a text area of
// 50,000 characters below a table of a few thousand accessible objects.
// Prints the time of a caret window read when the focused object must be
// searched for and when it is kept, and what the learner's polls (one every
// LEARN_POLL_MS for two minutes after each injection) cost the host per
// second: as they were (a search and the whole field at every poll) and as
// they are (the kept object, the watched span only).
import { existsSync } from "node:fs";
import { APP_BINARY, run, sleep } from "../desktop/lib/process.mjs";
import { newProfile, openApp, removeProfile, waitForElement } from "../desktop/lib/app-page.mjs";
import { browserTarget } from "../desktop/lib/browser-target.mjs";
import { CHROMIUM } from "../lib/chromium.mjs";

const FIELD_CHARS = 50_000;
const ROWS = 600;
const POLL_MS = 300;
// The window a poll reads around the caret for a span of about 60
// characters: the span as far as a retyping reaches, and its contexts.
const SPAN_REACH = Math.ceil(1.6 * 60) + 16 + 2 * 48;
const SAMPLES = 15;

for (const [what, file] of [
  ["application", APP_BINARY],
  ["chromium", CHROMIUM],
]) {
  if (!existsSync(file)) {
    console.log(`absent : ${what} ${file} (ignoré)`);
    process.exit(0);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (value) => Math.round(value * 10) / 10;

const sentence = "Patient vu ce jour, examen clinique sans particularité, tension 12/8. ";
const text = sentence.repeat(Math.ceil(FIELD_CHARS / sentence.length)).slice(0, FIELD_CHARS);
// Five cells a row, each a cell and its text: a few thousand objects.
const cells = (row) => ["date", "examen", "valeur", "unité", "commentaire"].map((cell) => `<td>${cell} ${row}</td>`).join("");
const above = `<table>${Array.from({ length: ROWS }, (_, row) => `<tr>${cells(row)}</tr>`).join("")}</table>`;

const profile = await newProfile();
const app = await openApp(profile);
let target;
try {
  await waitForElement(app.session, '[data-testid="app-layout"]');
  target = await browserTarget(app, "chromium", { text, above });
  const timed = async (args) => {
    const started = performance.now();
    const reply = await app.invoke("read_caret_window", args);
    const took = performance.now() - started;
    if (!reply?.ok) throw new Error(`lecture refusée : ${JSON.stringify(reply).slice(0, 200)}`);
    return { took, answer: reply.value };
  };
  // Focus on the button below the field and back: the object kept is no
  // longer the focus, and the next read searches the page again.
  const searchedAgain = async (args) => {
    await run("xdotool", ["key", "Tab"]);
    await sleep(150);
    await app.invoke("read_caret_window", { before: 10, after: 10 }).catch(() => undefined);
    await run("xdotool", ["key", "shift+Tab"]);
    await sleep(150);
    return (await timed(args)).took;
  };

  // The page's tree is built a moment after it shows.
  const deadline = Date.now() + 30_000;
  let first = await timed({});
  while (first.answer.caretOffset === 0 && Date.now() < deadline) {
    await sleep(500);
    first = await timed({});
  }
  if (first.answer.caretOffset === 0) throw new Error("le champ n'a pas le curseur à la fin");
  const searchedWindow = [];
  const searchedWhole = [];
  for (let i = 0; i < 5; i += 1) {
    searchedWindow.push(await searchedAgain({}));
    searchedWhole.push(await searchedAgain({ before: FIELD_CHARS * 2, after: FIELD_CHARS * 2 }));
  }
  const keptWindow = [];
  const keptSpan = [];
  for (let i = 0; i < SAMPLES; i += 1) {
    keptWindow.push((await timed({})).took);
    keptSpan.push((await timed({ before: SPAN_REACH, after: SPAN_REACH })).took);
  }
  const perSecond = (ms) => round((ms * 1000) / POLL_MS);
  console.log(`page : champ de ${FIELD_CHARS} caractères sous un tableau de ${ROWS * 5} cellules (Chromium)`);
  console.log(`lecture autour du curseur (1500 de part et d'autre) :`);
  console.log(`  objet cherché dans la page : ${round(median(searchedWindow))} ms (médiane de ${searchedWindow.length})`);
  console.log(`  objet gardé                : ${round(median(keptWindow))} ms (médiane de ${keptWindow.length})`);
  console.log(`apprentissage, une lecture toutes les ${POLL_MS} ms pendant deux minutes :`);
  console.log(
    `  avant (recherche et champ entier à chaque lecture) : ${round(median(searchedWhole))} ms par lecture, ${perSecond(median(searchedWhole))} ms par seconde`,
  );
  console.log(
    `  après (objet gardé, passage surveillé seul)        : ${round(median(keptSpan))} ms par lecture, ${perSecond(median(keptSpan))} ms par seconde`,
  );
} finally {
  target?.stop();
  await app.close();
  await removeProfile(profile);
}
