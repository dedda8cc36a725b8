// The signed-in session of the real application: the main window's layout,
// a sign-in with tokens handed over as the loopback listener does, then a
// restart and a reload. The tokens rest in the session's keyring, read back
// through the native side; web storage never holds one.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { backendAnswers, devCall, signedUpUser } from './lib/backend.mjs';
import { clearTokenItems, tokenItems } from './lib/keyring.mjs';
import { waitFor } from './lib/process.mjs';
import {
  assertNoTokenIn, authRecord, findElementByXPath, handTokens, newProfile, openApp, pathname, removeProfile,
  storedTokens, textOf, waitForElement, waitForSignedIn, webStorageText,
} from './lib/app-page.mjs';

const LAYOUT_IDS = [
  'app-layout', 'sidebar', 'page-column', 'sidebar-user', 'page-header-title', 'new-document-button', 'view-enter', 'tolvek-home-workspace',
  ...['home', 'documents', 'dictionary', 'shortcuts', 'templates', 'settings'].map((id) => `sidebar-nav-${id}`),
];

const claimsOf = (token) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));

describe('the session in the real application', () => {
  let profile;
  let app;

  before(async () => {
    assert.ok(await backendAnswers(), 'the local backend must run (e2e/run starts it)');
    await clearTokenItems();
  });

  after(async () => {
    await app?.close();
    await clearTokenItems();
    await removeProfile(profile);
  });

  it('shows the layout, signed out, on a fresh profile', async () => {
    profile = await newProfile();
    app = await openApp(profile);
    for (const id of LAYOUT_IDS) await waitForElement(app.session, `[data-testid="${id}"]`);
    assert.equal(await pathname(app.session), '/');
    assert.equal(await textOf(app.session, await waitForElement(app.session, '[data-testid="page-header-title"]')), 'Accueil');
    const signIn = await findElementByXPath(app.session, '//*[@data-testid="sidebar-user"]//button[normalize-space()="Connexion"]');
    assert.ok(signIn, 'the account area offers "Connexion"');
    assert.equal(await storedTokens(app), null);
    await app.close();
    app = null;
    await removeProfile(profile);
    profile = null;
  });

  it('stays signed in across a restart and a reload, with the tokens in the keyring only', async () => {
    profile = await newProfile();
    app = await openApp(profile);
    await waitForElement(app.session, '[data-testid="app-layout"]');
    const { user, tokens } = await signedUpUser();

    await handTokens(app, tokens);
    await waitForSignedIn(app.session, user.email);
    assert.equal(await pathname(app.session), '/');

    const kept = await waitFor(async () => {
      const value = await storedTokens(app);
      return value?.refresh_token === tokens.refresh_token ? value : null;
    }, { what: 'the tokens in protected storage' });
    assert.deepEqual(Object.keys(kept), ['access_token', 'refresh_token']);
    assert.equal(claimsOf(kept.access_token).uid, user.id);
    assert.equal((await tokenItems()).length, 1, 'one token item in the keyring');
    assertNoTokenIn(await webStorageText(app.session), [tokens.access_token, tokens.refresh_token, kept.access_token], assert);

    await app.close();
    app = null;
    await devCall('DELETE', '/__dev/requests');
    app = await openApp(profile);
    await waitForSignedIn(app.session, user.email);
    assert.equal((await storedTokens(app))?.refresh_token, tokens.refresh_token);
    // The restarted page asked the backend who is signed in, with a token it
    // could only have from the keyring, and was answered.
    await waitFor(async () => (await devCall('GET', '/__dev/requests')).some((r) => r.path === '/auth/me' && r.status === 200),
      { what: 'an answered /auth/me after the restart' });

    await app.session.post('/refresh');
    await waitForElement(app.session, '[data-testid="app-layout"]');
    await waitForSignedIn(app.session, user.email);
    const afterReload = await storedTokens(app);
    assert.equal(afterReload?.refresh_token, tokens.refresh_token);
    const record = await authRecord(app.session);
    assert.deepEqual(Object.keys(record.state).sort(), ['isAuthenticated', 'user']);
    assertNoTokenIn(await webStorageText(app.session),
      [tokens.access_token, tokens.refresh_token, kept.access_token, afterReload.access_token], assert);
  });
});
