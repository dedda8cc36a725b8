// The signed-in session of the real application: the main window's layout,
// a sign-in with tokens handed over as the loopback listener does, then a
// restart and a reload. The tokens rest in the session's keyring, read back
// through the native side; web storage never holds one.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { backendAnswers, devCall, signedUpUser } from "./lib/backend.mjs";
import { clearTokenItems, tokenItems } from "./lib/keyring.mjs";
import { sleep, waitFor } from "./lib/process.mjs";
import {
  assertNoTokenIn,
  authRecord,
  findElementByXPath,
  handTokens,
  newProfile,
  openApp,
  pathname,
  removeProfile,
  signOut,
  storedTokens,
  textOf,
  waitForElement,
  waitForSignedIn,
  webStorageText,
} from "./lib/app-page.mjs";

const LAYOUT_IDS = [
  "app-layout",
  "sidebar",
  "page-column",
  "sidebar-user",
  "page-header-title",
  "new-document-button",
  "view-enter",
  "tolvek-home-workspace",
  ...["home", "documents", "dictionary", "shortcuts", "templates", "settings"].map((id) => `sidebar-nav-${id}`),
];

const claimsOf = (token) => JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString("utf8"));

describe("the session in the real application", () => {
  let profile;
  let app;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    await clearTokenItems();
  });

  after(async () => {
    await app?.close();
    await clearTokenItems();
    await removeProfile(profile);
  });

  it("shows the layout, signed out, on a fresh profile", async () => {
    profile = await newProfile();
    app = await openApp(profile);
    for (const id of LAYOUT_IDS) await waitForElement(app.session, `[data-testid="${id}"]`);
    assert.equal(await pathname(app.session), "/");
    assert.equal(await textOf(app.session, await waitForElement(app.session, '[data-testid="page-header-title"]')), "Accueil");
    const signIn = await findElementByXPath(app.session, '//*[@data-testid="sidebar-user"]//button[normalize-space()="Connexion"]');
    assert.ok(signIn, 'the account area offers "Connexion"');
    assert.equal(await storedTokens(app), null);
    await app.close();
    app = null;
    await removeProfile(profile);
    profile = null;
  });

  it("stays signed in across a restart and a reload, with the tokens in the keyring only", async () => {
    profile = await newProfile();
    app = await openApp(profile);
    await waitForElement(app.session, '[data-testid="app-layout"]');
    const { user, tokens } = await signedUpUser();

    await handTokens(app, tokens);
    await waitForSignedIn(app.session, user.email);
    assert.equal(await pathname(app.session), "/");

    // The refresh token handed over was exchanged at once: its successor is kept.
    const kept = await waitFor(
      async () => {
        const value = await storedTokens(app);
        return value && value.refresh_token !== tokens.refresh_token ? value : null;
      },
      { what: "the rotated tokens in protected storage" },
    );
    assert.deepEqual(Object.keys(kept), ["access_token", "refresh_token"]);
    assert.equal(claimsOf(kept.access_token).uid, user.id);
    assert.equal((await tokenItems()).length, 1, "one token item in the keyring");
    assertNoTokenIn(await webStorageText(app.session), [tokens.access_token, tokens.refresh_token, kept.access_token], assert);

    await app.close();
    app = null;
    await devCall("DELETE", "/__dev/requests");
    app = await openApp(profile);
    await waitForSignedIn(app.session, user.email);
    assert.equal((await storedTokens(app))?.refresh_token, kept.refresh_token);
    // The restarted page asked the backend who is signed in, with a token it
    // could only have from the keyring, and was answered.
    await waitFor(async () => (await devCall("GET", "/__dev/requests")).some((r) => r.path === "/auth/me" && r.status === 200), {
      what: "an answered /auth/me after the restart",
    });

    await app.session.post("/refresh");
    await waitForElement(app.session, '[data-testid="app-layout"]');
    await waitForSignedIn(app.session, user.email);
    const afterReload = await storedTokens(app);
    assert.equal(afterReload?.refresh_token, kept.refresh_token);
    const record = await authRecord(app.session);
    assert.deepEqual(Object.keys(record.state).sort(), ["isAuthenticated", "user"]);
    assertNoTokenIn(
      await webStorageText(app.session),
      [tokens.access_token, tokens.refresh_token, kept.access_token, afterReload.access_token],
      assert,
    );
  });
});

// Answers that come back after the account left: a refresh, a profile read.
// The local backend holds them back; they must land nowhere.
describe("one account at a time in the real application", () => {
  let profile;
  let app;

  const pendingCall = (method, path) => async () =>
    (await devCall("GET", "/__dev/requests")).find((r) => r.method === method && r.path === path && r.status === null);
  const answeredCall = (method, path) => async () =>
    (await devCall("GET", "/__dev/requests")).some((r) => r.method === method && r.path === path && r.status !== null);
  const accountAreaText = () =>
    app.session.execute('arguments[0](document.querySelector(\'[data-testid="sidebar-user"]\')?.textContent ?? "")');

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    await clearTokenItems();
  });

  after(async () => {
    await devCall("DELETE", "/__dev/faults");
    await app?.close();
    await clearTokenItems();
    await removeProfile(profile);
  });

  it("a sign-out during a slow refresh stays final, also after a restart, and leaves no token in the keyring", async () => {
    profile = await newProfile();
    app = await openApp(profile);
    await waitForElement(app.session, '[data-testid="app-layout"]');
    const { tokens } = await signedUpUser();
    await devCall("DELETE", "/__dev/requests");
    // The sign-in exchanges the refresh token it received at once: that refresh
    // answers 6 s late, within the page's 8 s limit for a refresh, and long
    // enough for a loaded machine to sign out meanwhile.
    await devCall("POST", "/__dev/faults", { path: "/auth/refresh-token", method: "POST", action: "delay", ms: 6000 });

    await handTokens(app, tokens, { interval: 200 });
    await waitFor(pendingCall("POST", "/auth/refresh-token"), { what: "the refresh on its way" });
    await signOut(app.session);
    assert.ok(await pendingCall("POST", "/auth/refresh-token")(), "signed out while the refresh was on its way");

    await waitFor(answeredCall("POST", "/auth/refresh-token"), { what: "the late refresh answer", timeout: 15000 });
    // The page has the answer within moments; it must not sign the account back in.
    await sleep(1500);
    assert.equal((await authRecord(app.session)).state.isAuthenticated, false);
    assert.ok(await findElementByXPath(app.session, '//*[@data-testid="sidebar-user"]//button[normalize-space()="Connexion"]'));
    assert.equal(await storedTokens(app), null);
    assert.deepEqual(await tokenItems(), [], "no token item in the keyring");

    await app.close();
    app = await openApp(profile);
    await waitForElement(app.session, '[data-testid="app-layout"]');
    const signIn = await waitFor(
      () => findElementByXPath(app.session, '//*[@data-testid="sidebar-user"]//button[normalize-space()="Connexion"]'),
      { what: '"Connexion" after the restart' },
    );
    assert.ok(signIn);
    assert.equal((await authRecord(app.session))?.state?.isAuthenticated ?? false, false);
    assert.equal(await storedTokens(app), null);
    assert.deepEqual(await tokenItems(), [], "no token item in the keyring after the restart");
    await app.close();
    app = null;
    await removeProfile(profile);
    profile = null;
  });

  it("the previous account's profile, answered after the switch, never shows on the next account", async () => {
    profile = await newProfile();
    app = await openApp(profile);
    await waitForElement(app.session, '[data-testid="app-layout"]');
    const first = await signedUpUser("Aurore", "Aubertin");
    const next = await signedUpUser("Bruno", "Bernardin");
    await handTokens(app, first.tokens);
    await waitForSignedIn(app.session, first.user.email);
    await waitFor(async () => (await accountAreaText()).includes("Aurore Aubertin"), { what: "the first account's names" });

    // The page starts again on the first account; its profile read is held back 10 s.
    await devCall("DELETE", "/__dev/requests");
    await devCall("POST", "/__dev/faults", { path: "/auth/me", method: "GET", action: "delay", ms: 10000 });
    await app.session.post("/refresh");
    await waitForElement(app.session, '[data-testid="app-layout"]');
    await waitFor(pendingCall("GET", "/auth/me"), { what: "the first account's profile read on its way" });
    await signOut(app.session);
    await handTokens(app, next.tokens, { interval: 200 });
    await waitForSignedIn(app.session, next.user.email);
    assert.ok(await pendingCall("GET", "/auth/me")(), "the next account signed in while the profile read was on its way");

    await waitFor(answeredCall("GET", "/auth/me"), { what: "the late profile answer", timeout: 15000 });
    await waitFor(async () => (await accountAreaText()).includes("Bruno Bernardin"), { what: "the next account's names" });
    await sleep(1500);
    const shown = await accountAreaText();
    const stored = JSON.stringify(await authRecord(app.session));
    for (const text of ["Aurore", "Aubertin", first.user.email]) {
      assert.ok(!shown.includes(text), `the account area shows ${text}`);
      assert.ok(!stored.includes(text), `the stored record holds ${text}`);
    }
    assert.equal((await authRecord(app.session)).state.user.id, next.user.id);
  });
});
