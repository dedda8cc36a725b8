// A voice edit in another application, in the real application: the GTK
// program holds a text, an assistant dictation from the tray says what to
// change, the overlay previews the one edit, Ctrl+Enter (through XTest)
// applies it once in the program's field, the overlay gives the count and
// the history keeps the modification; nothing is learned from it. Cancelled
// instead, the text stays as it was. A field longer than the passage read
// around the caret is edited only there; fourteen proposals write the twelve
// previewed and say the two others were not; a click during the wait for
// the released modifiers deletes nothing. These three go the same road in
// the GTK program and in a web record's text area in Chromium and in
// Firefox ESR.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { APP_BINARY, run, sleep, waitFor } from "./lib/process.mjs";
import { backendAnswers, devCall } from "./lib/backend.mjs";
import { TEXT_TARGET, asUser, dictate, focusedTarget, overlayText, signedInApp, spokenWav } from "./lib/dictation-road.mjs";
import { BROWSER_NAMES, browserMissing, browserTarget } from "./lib/browser-target.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : !existsSync(TEXT_TARGET) ? `not built: ${TEXT_TARGET}` : false;
const INITIAL = "Bilan : hyperkaliémie à 5,9 mmol/l. Contrôle demain.";
const EDITED = "Bilan : hypokaliémie à 5,9 mmol/l. Contrôle demain.";
const INSTRUCTION = "remplace hyperkaliémie par hypokaliémie";
// How long the host waits for the user's modifiers to be let go before its keys.
const MODIFIER_WAIT_MS = 1000;

describe("a voice edit in another application", { skip }, () => {
  let road;
  let wav;
  let target;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    road = await signedInApp();
    wav = spokenWav(road.profile, "Remplace hyperkaliémie par hypokaliémie.");
  });

  after(async () => {
    target?.stop();
    await road?.close();
  });

  async function previewed(kind = "Remplacement") {
    const seen = new Set();
    await waitFor(
      async () => {
        const text = await overlayText(road.app);
        seen.add(/^[⚠✓].*$/m.exec(text)?.[0] ?? text.slice(0, 80));
        return text.includes(kind);
      },
      { what: "the preview in the overlay", timeout: 30000 },
    ).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify([...seen])}`);
    });
  }

  it("previews one edit, applies it once with Ctrl+Enter, and records it without learning", async () => {
    target = await focusedTarget(road.app, { args: [`--text=${INITIAL}`] });
    assert.equal(target.read(), INITIAL);
    await dictate(road.app, { transcript: `Mode assistant, ${INSTRUCTION}`, wav });
    await previewed();
    const received = (await devCall("GET", "/__dev/ai/edits")).received;
    assert.equal(received.at(-1).window.includes("hyperkaliémie"), true, "the field text went to the assistant");
    await run("xdotool", ["key", "ctrl+Return"]);
    await waitFor(() => target.read() === EDITED, { what: `the edited text (${JSON.stringify(target.read())})`, timeout: 15000 });
    const seen = [];
    await waitFor(
      async () => {
        const text = await overlayText(road.app);
        seen.push(text.replace(/\s+/g, " ").slice(0, 200));
        return text.includes("✓ 1 modification");
      },
      { what: "the applied count", timeout: 10000 },
    ).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify([...new Set(seen)])}`);
    });
    await sleep(1500);
    assert.equal(target.read(), EDITED, "written once");

    await waitFor(
      async () => {
        const { records } = await asUser(road.token, "GET", "/api/v1/voice-recognition/history");
        return records.some((record) => record.mode === "assistant" && record.final_text.includes("hypokaliémie"));
      },
      { what: "the modification in the history", timeout: 15000 },
    );
    const { corrections } = await asUser(road.token, "GET", "/api/post-processing/corrections/voice_dictation");
    assert.deepEqual(corrections, [], "nothing learned from a voice edit");
  });

  /** The assistant's next answer: these edits, as it sends them. */
  const proposing = (edits) =>
    devCall("POST", "/__dev/ai/edits", {
      edits: edits.map(([anchor, oldText, newText]) => ({ anchor_before: anchor, old_text: oldText, new_text: newText })),
    });

  async function confirmAndSee(line) {
    const confirmedAt = Date.now();
    await run("xdotool", ["key", "ctrl+Return"]);
    // What the overlay showed, with when it first did, and the field: a
    // failure tells what happened instead.
    const seen = new Map();
    await waitFor(
      async () => {
        const text = await overlayText(road.app);
        const shown = /^[⚠✓] .*$/m.exec(text)?.[0];
        if (shown && !seen.has(shown)) seen.set(shown, Date.now() - confirmedAt);
        return text.includes(line);
      },
      { what: `the overlay line ${line}`, timeout: 20000 },
    ).catch((error) => {
      const field = `field ${JSON.stringify(target.read().slice(-200))}, last changed ${target.changedAt() - confirmedAt} ms after the key`;
      throw new Error(`${error.message}: ${JSON.stringify([...seen].map(([text, at]) => `${text} at ${at} ms`))}; ${field}`);
    });
  }

  /** The field of `where` ("gtk", or a browser's name) focused, holding `text`. */
  async function fieldIn(where, text) {
    target?.stop();
    target = undefined;
    target = where === "gtk" ? await focusedTarget(road.app, { args: [`--text=${text}`] }) : await browserTarget(road.app, where, { text });
    return target;
  }

  /**
   * Clicks before the field's first character and lets Ctrl go, in one
   * go: the host waits for the released modifiers, and a caret moved
   * meanwhile must keep it from pressing Delete there.
   */
  async function clickAtStartAndReleaseCtrl(where) {
    if (where === "gtk") {
      const window = (await run("xdotool", ["getactivewindow"])).trim();
      await run("xdotool", ["mousemove", "--window", window, "4", "4", "click", "1", "keyup", "ctrl"]);
      return;
    }
    await run("xdotool", ["mousemove", ...target.startPoint().map(String), "click", "1", "keyup", "ctrl"]);
  }

  /** The browser page learns where it stands on the screen from the pointer moving over it. */
  async function pointerOverField(where) {
    if (where === "gtk") return;
    const window = (await run("xdotool", ["getactivewindow"])).trim();
    let step = 0;
    await waitFor(
      async () => {
        await run("xdotool", ["mousemove", "--window", window, String(200 + 10 * (step++ % 4)), "300"]);
        return target.startPoint() !== null;
      },
      { what: "the page's place on the screen", timeout: 10000 },
    );
  }

  for (const where of ["gtk", ...BROWSER_NAMES]) {
    const field = where === "gtk" ? "the GTK program" : `a text area in ${where}`;
    const only = where === "gtk" ? {} : { skip: browserMissing(where) };

    it(`edits a long field only in the passage read around the caret (${field})`, only, async () => {
      // An older result matches the old text exactly, far before the caret;
      // the passage around the caret holds it with a doubled space.
      const older = "Kaliémie : 3,1 (bilan de mars).\n";
      const filler = `${"Examen clinique sans particularité. ".repeat(50)}\n`;
      const initial = `${older}${filler}Ce jour : Kaliémie  : 3,1 mmol/l.`;
      await fieldIn(where, initial);
      await proposing([["Ce jour : ", "Kaliémie : 3,1", "Kaliémie : 3,4"]]);
      await dictate(road.app, { transcript: `Mode assistant, ${INSTRUCTION}`, wav });
      await previewed();
      await confirmAndSee("✓ 1 modification");
      await waitFor(() => target.read() !== initial, { what: "the edit", timeout: 10000 });
      await sleep(500);
      const text = target.read();
      assert.equal(text, `${older}${filler}Ce jour : Kaliémie : 3,4 mmol/l.`);
      assert.equal(Buffer.compare(Buffer.from(text.slice(0, older.length)), Buffer.from(older)), 0, "the older result is byte-identical");
    });

    it(`writes the twelve previewed of fourteen proposals and says two were not applied (${field})`, only, async () => {
      const words = Array.from({ length: 14 }, (_, i) => `mot${String.fromCharCode(97 + i)}`);
      const initial = `${words.join(" ")}.`;
      await fieldIn(where, initial);
      await proposing(words.map((word) => ["", word, word.toUpperCase()]));
      await dictate(road.app, { transcript: `Mode assistant, ${INSTRUCTION}`, wav });
      await previewed();
      await confirmAndSee("12 modifications · 2 non appliquées");
      await waitFor(() => target.read() !== initial, { what: "the edits", timeout: 10000 });
      const expected = `${[...words.slice(0, 12).map((w) => w.toUpperCase()), ...words.slice(12)].join(" ")}.`;
      await waitFor(() => target.read() === expected, { what: `all twelve edits (${JSON.stringify(target.read())})`, timeout: 10000 });
      await sleep(500);
      assert.equal(target.read(), expected);
    });

    it(`deletes nothing when a click moves the caret while the confirmation key is still held (${field})`, only, async () => {
      const initial = "Toux sèche persistante. Fièvre à 38.";
      await fieldIn(where, initial);
      await pointerOverField(where);
      await proposing([["Toux ", "sèche ", ""]]);
      await dictate(road.app, { transcript: `Mode assistant, ${INSTRUCTION}`, wav });
      await previewed("Suppression");
      // Ctrl stays down after Enter: the host selects the passage, sees it
      // selected, then waits for Ctrl before the Delete key; the user clicks
      // at the start of the field meanwhile and lets Ctrl go at once.
      await run("xdotool", ["keydown", "ctrl", "key", "Return"]);
      await waitFor(() => String(target.selection()) === "5,11", {
        what: `the planned selection in the field (${JSON.stringify(target.selection())})`,
        timeout: 10000,
        interval: 10,
      });
      const selectedAt = Date.now();
      await sleep(250);
      await clickAtStartAndReleaseCtrl(where);
      const released = Date.now() - selectedAt;
      // Later, the host's wait may have run out before the click, and the
      // case would show nothing about it.
      assert.ok(released < MODIFIER_WAIT_MS - 100, `Ctrl let go ${released} ms after the selection showed`);
      // The click put the caret before a character, which Delete would take.
      const caretAtClick = () => {
        const [start, end] = target.selection() ?? [];
        return start === end && start < initial.length;
      };
      await waitFor(caretAtClick, { what: `the caret at the click (${JSON.stringify(target.selection())})`, timeout: 5000 });
      const line = await waitFor(async () => /^[⚠✓] .*$/m.exec(await overlayText(road.app))?.[0], {
        what: "the result line",
        timeout: 15000,
      });
      assert.equal(
        line,
        "⚠ Échec de la modification — texte inchangé",
        `field ${JSON.stringify(target.read())} at ${JSON.stringify(target.selection())}`,
      );
      await sleep(1000);
      assert.equal(Buffer.compare(Buffer.from(target.read()), Buffer.from(initial)), 0, "the field is byte-identical");
    });
  }

  it("leaves the text as it was when the preview is cancelled", async () => {
    target?.stop();
    target = await focusedTarget(road.app, { args: [`--text=${INITIAL}`] });
    await dictate(road.app, { transcript: INSTRUCTION, wav });
    await previewed();
    await run("xdotool", ["key", "ctrl+period"]);
    await waitFor(async () => (await overlayText(road.app)).includes("Modification annulée"), { what: "the cancellation", timeout: 10000 });
    await sleep(1500);
    assert.equal(target.read(), INITIAL);
  });
});
