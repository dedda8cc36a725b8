// The document editor: typing latency in a 20-page document, beside a plain
// contenteditable element holding the same document and styled the same way,
// in the same browser and the same run; then diffWords on two 400-token texts.
//
//   node e2e/bench/editor-bench.mjs [--keys 150] [--rounds 3]
//
// Typing. Debian's chromium (playwright-core of e2e/pages) loads a page that
// mounts either the editor or the plain element with the document, puts the
// caret at the end of a paragraph in the middle of it and focuses it. Keys are
// then pressed one at a time. For each one the page takes the key event's
// timestamp and, in the next animation frame, posts itself a message: the
// message runs once that frame has been produced, so the difference is the
// time from the key event to the frame that shows the typed letter, with the
// editor's whole work (its transaction, the change report, the redraw) in it.
// Frames come every 16.7 ms, so that figure mostly shows whether the work fit
// in one frame; beside it the page's own work for the key is given: from the
// key event to the end of the editor's transaction and change report.
// The next key waits until the figure is in. Each round loads the page again
// for each subject in turn, so that a disturbance of the machine hits both;
// the first keys of every load warm it up and are not counted.
//
// diffWords runs in this process on the module the web UI uses, on the same
// two texts many times: median and worst of the runs.
import { createRequire } from "node:module";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { bundleWebModules } from "../lib/web-bundle.mjs";
import { startStaticServer } from "../pages/lib/static-server.mjs";
import { median } from "./lib/report.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const WEB = path.join(ROOT, "web");
const CHROMIUM = process.env.TOLVEK_CHROMIUM ?? "/usr/bin/chromium";
const { chromium } = createRequire(path.join(ROOT, "e2e/pages/package.json"))("playwright-core");

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  if (index < 0) return fallback;
  const value = Number(process.argv[index + 1]);
  if (!Number.isFinite(value) || value < 1) throw new Error(`--${name} invalide : ${process.argv[index + 1]}`);
  return Math.round(value);
}

const KEYS_PER_ROUND = option("keys", 150);
const ROUNDS = option("rounds", 3);
const WARMUP_KEYS = 15;
const PAGES = 20;
const DIFF_RUNS = 300;

// A fixed generator: the same document and texts on every run.
function generator(seed) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

const VOCABULARY = (
  "patient patiente douleur thoracique fièvre toux sèche grasse depuis trois jours antécédents hypertension " +
  "artérielle traitement habituel examen clinique auscultation pulmonaire normale abdomen souple dépressible " +
  "indolore pas de signe de gravité tension pouls saturation bilan biologique radiographie conclusion " +
  "surveillance réévaluation consultation prochaine semaine allergie connue médecin traitant courrier"
).split(" ");

function sentence(random, words) {
  const picked = Array.from({ length: words }, () => VOCABULARY[Math.floor(random() * VOCABULARY.length)]);
  picked[0] = picked[0][0].toUpperCase() + picked[0].slice(1);
  return `${picked.join(" ")}.`;
}

/** About 450 words a page: a heading, four paragraphs with some bold and italic, a list. */
function documentHtml() {
  const random = generator(20);
  const paragraph = () => {
    const sentences = Array.from({ length: 6 }, () => sentence(random, 8 + Math.floor(random() * 10)));
    sentences[1] = `<strong>${sentences[1]}</strong>`;
    sentences[4] = `<em>${sentences[4]}</em>`;
    return `<p>${sentences.join(" ")}</p>`;
  };
  let html = "";
  for (let page = 1; page <= PAGES; page++) {
    html += `<h2>Consultation ${page}</h2>`;
    for (let i = 0; i < 4; i++) html += paragraph();
    html += `<ul>${Array.from({ length: 3 }, () => `<li><p>${sentence(random, 6)}</p></li>`).join("")}</ul>`;
  }
  return html;
}

const HARNESS = `
import { createElement, useRef } from "react";
import { createRoot } from "react-dom/client";
import { DocumentEditor } from "@/features/editor";

function EditorSubject({ html }) {
  // What the document page does with a change: keep it and start the autosave timer again.
  const latest = useRef(null);
  const timer = useRef(0);
  const onChange = (changedHtml, text) => {
    latest.current = { changedHtml, text };
    clearTimeout(timer.current);
    timer.current = setTimeout(() => undefined, 800);
  };
  return createElement(DocumentEditor, { initialHtml: html, onChange });
}

function mount(subject, html) {
  const root = document.getElementById("root");
  if (subject === "editor") {
    createRoot(root).render(createElement(EditorSubject, { html }));
  } else {
    root.innerHTML = '<div class="tolvek-doc-content" contenteditable="true" role="textbox"></div>';
    root.firstElementChild.innerHTML = html;
  }
}

function target() {
  return document.querySelector(".tolvek-doc-content");
}

/** The caret at the end of a paragraph in the middle of the document. */
function placeCaret() {
  const element = target();
  const paragraphs = element.querySelectorAll("p");
  const paragraph = paragraphs[Math.floor(paragraphs.length / 2)];
  element.focus();
  const range = document.createRange();
  range.selectNodeContents(paragraph);
  range.collapse(false);
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

const samples = [];
const work = [];
let keyStart = 0;
const afterThisTask = (then) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = then;
  channel.port2.postMessage(null);
};
document.addEventListener("keydown", (event) => {
  const start = event.timeStamp;
  keyStart = start;
  requestAnimationFrame(() => afterThisTask(() => samples.push(performance.now() - start)));
}, true);
// The letter is in the DOM when "input" fires. The editor reads it in the
// mutation observer's microtask, queued when the DOM changed: a microtask
// queued here runs after it, once the editor's transaction is done.
document.addEventListener("input", () => {
  const start = keyStart;
  queueMicrotask(() => work.push(performance.now() - start));
}, true);

window.__editorBench = {
  mount,
  ready: () => target() !== null && document.querySelectorAll(".tolvek-doc-content p").length > 0,
  placeCaret,
  samples,
  work,
  typedText: () => target().textContent.length,
};
`;

async function typingFigures() {
  const script = await bundleWebModules(HARNESS, {
    format: "esm",
    sourcefile: "editor-bench-harness.ts",
    resolveDir: WEB,
    loader: { ".css": "empty" },
    define: { "process.env.NODE_ENV": '"production"' },
  });
  const css = await readFile(path.join(WEB, "src/features/editor/editor.css"), "utf8");
  const dir = await mkdtemp(path.join(os.tmpdir(), "tolvek-editor-bench-"));
  await writeFile(path.join(dir, "harness.js"), script);
  await writeFile(
    path.join(dir, "index.html"),
    `<!doctype html><meta charset="utf-8"><style>body{margin:0;font-family:sans-serif}${css}</style>` +
      '<div id="root"></div><script type="module" src="/harness.js"></script>',
  );
  const server = await startStaticServer(dir);
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update"],
  });
  const html = documentHtml();
  const results = { editor: { frame: [], work: [] }, plain: { frame: [], work: [] } };
  try {
    const context = await browser.newContext({ viewport: { width: 987, height: 680 }, locale: "fr-FR" });
    const tab = await context.newPage();
    const errors = [];
    tab.on("pageerror", (error) => errors.push(error));
    for (let round = 0; round < ROUNDS; round++) {
      for (const subject of /** @type {const} */ (["editor", "plain"])) {
        await tab.goto(`${server.origin}/index.html`);
        await tab.waitForFunction(() => window.__editorBench !== undefined);
        await tab.evaluate(([s, h]) => window.__editorBench.mount(s, h), [subject, html]);
        await tab.waitForFunction(() => window.__editorBench.ready());
        await tab.evaluate(() => window.__editorBench.placeCaret());
        const before = await tab.evaluate(() => window.__editorBench.typedText());
        for (let key = 0; key < WARMUP_KEYS + KEYS_PER_ROUND; key++) {
          await tab.keyboard.press(String.fromCharCode(97 + (key % 26)));
          await tab.waitForFunction((count) => window.__editorBench.samples.length >= count, key + 1, { polling: "raf" });
        }
        const typed = (await tab.evaluate(() => window.__editorBench.typedText())) - before;
        if (typed !== WARMUP_KEYS + KEYS_PER_ROUND)
          throw new Error(`${subject} : ${typed} caractères tapés sur ${WARMUP_KEYS + KEYS_PER_ROUND}`);
        const { samples, work } = await tab.evaluate(() => ({
          samples: window.__editorBench.samples.slice(),
          work: window.__editorBench.work.slice(),
        }));
        results[subject].frame.push(...samples.slice(WARMUP_KEYS));
        results[subject].work.push(...work.slice(WARMUP_KEYS));
      }
    }
    if (errors.length) throw errors[0];
  } finally {
    await browser.close();
    await server.close();
    await rm(dir, { recursive: true, force: true });
  }
  return results;
}

async function diffFigures() {
  const module = await bundleWebModules('export { diffWords, splitWordTokens } from "@/features/editor/diff-words";', {
    format: "esm",
    sourcefile: "diff-words-entry.ts",
    resolveDir: WEB,
  });
  const { diffWords, splitWordTokens } = await import(`data:text/javascript;base64,${Buffer.from(module).toString("base64")}`);
  // Two texts of 400 tokens each: sentences of a report, one word in ten changed.
  const random = generator(400);
  let oldText = "";
  while (splitWordTokens(oldText).length < 400) oldText += `${oldText ? " " : ""}${sentence(random, 6 + Math.floor(random() * 8))}`;
  const oldTokens = splitWordTokens(oldText).slice(0, 400);
  oldText = oldTokens.join("");
  const newText = oldTokens.map((token, i) => (i % 20 === 10 ? VOCABULARY[(i * 7) % VOCABULARY.length] : token)).join("");
  const timings = [];
  for (let run = 0; run < DIFF_RUNS + 20; run++) {
    const start = performance.now();
    diffWords(oldText, newText);
    if (run >= 20) timings.push(performance.now() - start);
  }
  return { tokens: [splitWordTokens(oldText).length, splitWordTokens(newText).length], timings };
}

const ms = (value) => value.toFixed(2).padStart(8);

const typing = await typingFigures();
console.log(`frappe dans un document de ${PAGES} pages (ms, ${ROUNDS} passes de ${KEYS_PER_ROUND} frappes par sujet)`);
console.log("                          de la touche à l'image     dont le travail de la page");
console.log("                          médiane      pire         médiane      pire");
for (const [key, label] of [
  ["editor", "éditeur de document"],
  ["plain", "contenteditable nu"],
]) {
  const { frame, work } = typing[key];
  console.log(`  ${label.padEnd(22)}${ms(median(frame))}  ${ms(Math.max(...frame))}     ${ms(median(work))}  ${ms(Math.max(...work))}`);
}
const diff = await diffFigures();
console.log(`diffWords, deux textes de ${diff.tokens[0]} et ${diff.tokens[1]} jetons (ms, ${DIFF_RUNS} passes)`);
console.log(`  médiane ${ms(median(diff.timings))}   pire ${ms(Math.max(...diff.timings))}`);
