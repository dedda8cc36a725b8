// The physician's dictionary in the real application: a correction and a
// vocabulary term added on "/dictionary" are on the account and still listed
// after a reload; a deleted one is gone from both.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { APP_BINARY, waitFor } from "./lib/process.mjs";
import { backendAnswers } from "./lib/backend.mjs";
import { asUser, signedInApp } from "./lib/dictation-road.mjs";
import { click, findElementByXPath, waitForElement } from "./lib/app-page.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : false;
const CORRECTIONS = "/api/post-processing/corrections/voice_dictation";
const VOCABULARY = "/api/post-processing/vocabulary/voice_dictation";

async function type(session, selector, text) {
  const field = await waitForElement(session, selector);
  await session.post(`/element/${field}/value`, { text });
}

const texts = (session, testId) =>
  session.execute(`arguments[0]([...document.querySelectorAll('[data-testid="${testId}"]')].map((row) => row.textContent))`);

async function openTab(session, tab) {
  await click(session, await waitForElement(session, `[data-testid="dictionary-tab-${tab}"]`));
}

describe("the dictionary page", { skip }, () => {
  let road;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    road = await signedInApp();
  });

  after(async () => {
    await road?.close();
  });

  it("adds a correction and a term, keeps both across a reload, and deletes one", async () => {
    const { session } = road.app;
    await click(session, await waitForElement(session, '[data-testid="sidebar-nav-dictionary"]'));
    await type(session, 'input[aria-label="Orthographe à éviter"]', "amoxiciline");
    await type(session, 'input[aria-label="Orthographe préférée"]', "amoxicilline");
    await click(session, await findElementByXPath(session, '//form[@data-testid="correction-add-form"]//button[@type="submit"]'));
    await waitFor(async () => (await texts(session, "correction-row")).some((row) => row.includes("amoxicilline")), {
      what: "the correction listed",
    });

    await openTab(session, "vocabulary");
    await type(session, 'input[aria-label="Nouveau terme"]', "Kardégic");
    await click(session, await findElementByXPath(session, '//form[@data-testid="term-add-form"]//button[@type="submit"]'));
    await waitFor(async () => (await texts(session, "term-chip")).some((chip) => chip.includes("Kardégic")), { what: "the term listed" });

    const pageStart = () => session.execute("arguments[0](performance.timeOrigin)");
    const before = await pageStart();
    await session.execute("arguments[0](location.reload())");
    await waitFor(async () => (await pageStart().catch(() => before)) !== before, { what: "the page reloaded", timeout: 30000 });
    await waitForElement(session, '[data-testid="app-layout"]', { timeout: 30000 });
    await waitFor(async () => (await texts(session, "correction-row")).some((row) => row.includes("amoxiciline")), {
      what: "the correction after the reload",
      timeout: 20000,
    });
    await openTab(session, "vocabulary");
    await waitFor(async () => (await texts(session, "term-chip")).some((chip) => chip.includes("Kardégic")), {
      what: "the term after the reload",
    });

    await click(session, await findElementByXPath(session, '//li[@data-testid="term-chip"]//button[@aria-label="Supprimer"]'));
    await click(
      session,
      await waitFor(() => findElementByXPath(session, '//*[@role="dialog"]//button[normalize-space()="Supprimer"]').catch(() => null), {
        what: "the confirmation",
      }),
    );
    await waitFor(async () => (await texts(session, "term-chip")).length === 0, { what: "the term gone" });

    assert.deepEqual((await asUser(road.token, "GET", VOCABULARY)).terms, []);
    const { corrections } = await asUser(road.token, "GET", CORRECTIONS);
    assert.deepEqual(
      corrections.map((c) => [c.wrong_form, c.correct_form, c.status]),
      [["amoxiciline", "amoxicilline", "confirmed"]],
    );
  });
});
