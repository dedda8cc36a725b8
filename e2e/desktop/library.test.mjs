// The library follows the physician from this computer to the account: a
// template written before signing in gets a local id and reaches the account
// at sign-in; another account signing in on the same computer is asked
// first, and once it said "Pas maintenant" it is not asked again, not even
// after a restart.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import { APP_BINARY, sleep, waitFor } from "./lib/process.mjs";
import { backendAnswers, signedUpUser } from "./lib/backend.mjs";
import { asUser } from "./lib/dictation-road.mjs";
import {
  click,
  findElementByXPath,
  handTokens,
  newProfile,
  openApp,
  removeProfile,
  signOut,
  waitForElement,
  waitForSignedIn,
} from "./lib/app-page.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : false;
const button = (label) => `//button[normalize-space()="${label}"]`;

async function findFile(dir, name) {
  for (const entry of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
    const full = path.join(dir, entry.name);
    if (entry.isFile() && entry.name === name) return full;
    if (entry.isDirectory()) {
      const found = await findFile(full, name);
      if (found) return found;
    }
  }
  return null;
}

/** The stash templates of the library file, all anonymous scopes together. */
async function stashedTemplates(profile) {
  const file = await findFile(profile, "tolvek-local-library.json");
  if (!file) return [];
  const entries = JSON.parse(await readFile(file, "utf8"));
  return Object.entries(entries)
    .filter(([key]) => key.startsWith("snapshot:anon:"))
    .flatMap(([, snapshot]) => snapshot?.stash?.templates ?? []);
}

async function createTemplate(session, name) {
  await click(session, await waitForElement(session, '[data-testid="sidebar-nav-templates"]'));
  await click(session, await waitFor(() => findElementByXPath(session, button("Nouveau")).catch(() => null), { what: '"Nouveau"' }));
  const field = await waitForElement(session, "#template-name");
  await session.post(`/element/${field}/value`, { text: name });
  const outline = await waitForElement(session, ".template-editor-content");
  await click(session, outline);
  await session.post(`/element/${outline}/value`, { text: "Motif : {motif}" });
  await click(session, await findElementByXPath(session, button("Enregistrer")));
  await waitFor(
    async () =>
      (await session.execute(
        `arguments[0]([...document.querySelectorAll('[data-testid="template-row"]')].some((row) => row.textContent.includes(${JSON.stringify(name)})))`,
      )) === true,
    { what: `${name} in the list` },
  );
}

const promptShown = (session) =>
  findElementByXPath(session, button("Ajouter à ce compte")).then(
    () => true,
    () => false,
  );

describe("the library across accounts on one computer", { skip }, () => {
  let profile;
  let app;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    profile = await newProfile();
    app = await openApp(profile);
    await waitForElement(app.session, '[data-testid="app-layout"]');
  });

  after(async () => {
    await app?.close();
    await removeProfile(profile);
  });

  it("promotes the first account at once, asks the second, and remembers its answer across a restart", async () => {
    await createTemplate(app.session, "Consultation standard");
    const [stashed] = await waitFor(
      async () => {
        const templates = await stashedTemplates(profile);
        return templates.length ? templates : null;
      },
      { what: "the template in the library file" },
    );
    assert.match(stashed.id, /^local-/);

    const first = await signedUpUser("Alice", "Premier");
    await handTokens(app, first.tokens);
    await waitForSignedIn(app.session, first.user.email);
    await waitFor(
      async () => {
        const { templates } = await asUser(first.tokens.access_token, "GET", "/api/v1/private-templates");
        return templates.some((template) => template.name === "Consultation standard" && template.content.includes("{motif}"));
      },
      { what: "the template on the first account", timeout: 15000 },
    );
    assert.equal(await promptShown(app.session), false, "the first account is not asked");

    await signOut(app.session);
    await createTemplate(app.session, "Certificat sport");
    const second = await signedUpUser("Bruno", "Second");
    await handTokens(app, second.tokens);
    await waitForSignedIn(app.session, second.user.email);
    await waitFor(() => promptShown(app.session), { what: '"Ajouter à ce compte" for the second account', timeout: 15000 });
    await click(app.session, await findElementByXPath(app.session, button("Pas maintenant")));
    await waitFor(async () => !(await promptShown(app.session)), { what: "the prompt closed" });

    await app.close();
    app = await openApp(profile);
    await waitForSignedIn(app.session, second.user.email);
    await click(app.session, await waitForElement(app.session, '[data-testid="sidebar-nav-templates"]'));
    await sleep(3000);
    assert.equal(await promptShown(app.session), false, "no prompt after the restart");
    const { templates } = await asUser(second.tokens.access_token, "GET", "/api/v1/private-templates");
    assert.deepEqual(templates, []);
  });
});
