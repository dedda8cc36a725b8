// The devices of one account around the real application, with a scripted
// phone on the same account: presence in the account's room, the data-events
// socket, pairing by the number shown on the computer, and signed remote
// commands that type at the caret of the focused program.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { APP_BINARY, sleep, waitFor } from './lib/process.mjs';
import { backendAnswers, devCall } from './lib/backend.mjs';
import { focusedTarget, overlayVisible, signedInApp, slotFree as slotFreeFor, TEXT_TARGET } from './lib/dictation-road.mjs';
import { click, signOut, textOf, waitForElement } from './lib/app-page.mjs';
import { joinRoom, newPhoneKey, phone } from './lib/phone.mjs';

const skip = !existsSync(APP_BINARY)
  ? `not built: ${APP_BINARY}`
  : !existsSync(TEXT_TARGET)
    ? `not built: ${TEXT_TARGET}`
    : false;

const DICTATED = 'Tension 12/8, pouls régulier, pas de souffle.';

describe('presence, data events, pairing and remote control', { skip }, () => {
  let road;
  let mobile;
  let machineId;
  let pairingId;
  let pinnedKey;

  before(async () => {
    assert.ok(await backendAnswers(), 'the local backend must run (e2e/run starts it)');
    road = await signedInApp();
    mobile = phone(road.token);
  });

  after(async () => road?.close());

  const dataSockets = async () => (await devCall('GET', '/__dev/data-socket/sockets')).filter((socket) => socket.userId === road.user.id);
  const inPage = (script) => road.app.session.execute(`arguments[0]((() => { ${script} })())`);
  const toastTitles = () => inPage(`return [...document.querySelectorAll('[data-testid="toast-title"]')].map((node) => node.textContent);`);
  const presenceBar = () => inPage(`return document.querySelector('[data-testid="device-presence-bar"]') !== null;`);
  const slotFree = () => slotFreeFor(road.token);

  it('holds one data socket while signed in, back within 5 s after a drop', async () => {
    await waitFor(async () => (await dataSockets()).length === 1, { what: 'one data socket', timeout: 10000 });
    assert.equal((await devCall('POST', '/__dev/data-socket/drop', { userId: road.user.id })).dropped, 1);
    await waitFor(async () => (await dataSockets()).length === 1, { what: 'the data socket back', timeout: 5000 });
    assert.equal((await dataSockets()).length, 1);
  });

  it('shows the phone when it joins, once, and forgets it when it leaves; no caret text goes out without it', async () => {
    const { professionalId } = road.user;
    // A web browser of the account is there for 5 s without any phone: nothing read at the caret reaches it.
    const browser = await joinRoom(road.token, professionalId, { device: 'web' });
    await sleep(5000);
    assert.deepEqual(browser.relayed().filter((payload) => payload.kind === 'caret_context'), []);

    const joined = await joinRoom(road.token, professionalId);
    await waitFor(presenceBar, { what: 'the presence bar', timeout: 10000 });
    await waitFor(async () => (await toastTitles()).includes('Téléphone connecté'), { what: 'the toast' });
    await waitFor(() => joined.relayed().some((payload) => payload.kind === 'host_hello' && payload.device === 'desktop'), { what: 'the host hello' });
    await sleep(1000);
    assert.equal((await toastTitles()).filter((title) => title === 'Téléphone connecté').length, 1);
    await joined.leave();
    await waitFor(async () => !(await presenceBar()), { what: 'the presence bar gone', timeout: 10000 });
    await browser.leave();
  });

  it('pairs only after the right tap and the confirmation on the computer; a wrong tap closes the challenge', async () => {
    const machine = await waitFor(async () => (await mobile.machines()).find((entry) => entry.online), { what: 'the computer announced', timeout: 20000 });
    machineId = machine.id;
    // The installation's own id: another computer of the account announces another one.
    assert.equal(machineId, await inPage(`return localStorage.getItem('tolvek_device_instance_id');`));

    const shownNumber = async () => Number(await textOf(road.app.session, await waitForElement(road.app.session, '[data-testid="desktop-pairing-code"]')));
    const dialogGone = () => inPage(`return document.querySelector('[data-testid="desktop-pairing-dialog"]') === null;`);

    // A wrong tap.
    const first = await mobile.requestPairing(machineId, await newPhoneKey());
    const shown = await shownNumber();
    const offered = await waitFor(async () => (await mobile.challenge(machineId))?.options, { what: 'the three numbers' });
    assert.equal(offered.length, 3);
    assert.ok(offered.includes(shown));
    for (const challenge of await devCall('GET', '/__dev/pairing-challenges')) {
      assert.ok(!('correct' in challenge), JSON.stringify(challenge));
    }
    assert.equal((await mobile.guess(machineId, first.pairingId, offered.find((value) => value !== shown))).status, 200);
    assert.equal((await mobile.guess(machineId, first.pairingId, shown)).status, 409);
    await waitFor(dialogGone, { what: 'the dialog closed', timeout: 5000 });
    await waitFor(async () => (await mobile.challenge(machineId))?.result === 'wrong', { what: 'the phone told' });

    // A right tap, confirmed on the computer.
    pinnedKey = await newPhoneKey();
    const second = await mobile.requestPairing(machineId, pinnedKey);
    const code = await shownNumber();
    await waitFor(async () => (await mobile.challenge(machineId))?.options, { what: 'the three numbers' });
    await mobile.guess(machineId, second.pairingId, code);
    await click(road.app.session, await waitForElement(road.app.session, '[data-testid="desktop-pairing-confirm"]'));
    await waitFor(async () => (await mobile.challenge(machineId))?.result === 'paired', { what: 'paired' });
    pairingId = second.pairingId;
    await waitFor(dialogGone, { what: 'the dialog closed' });
  });

  it('relays a short preview of the caret text to the paired phone while it is present, and nothing without it', async () => {
    assert.ok(pairingId, 'paired by the test before');
    const { professionalId } = road.user;
    const fieldText = `Patiente vue ce matin. ${'Examen clinique sans particularité. '.repeat(10)}Suite au prochain rendez-vous.`;
    const caretRelays = async () => (await devCall('GET', '/__dev/rooms/relays')).filter((entry) => entry.kind === 'caret_context' && entry.fromDevice === 'desktop');
    const target = await focusedTarget(road.app, { args: [`--text=${fieldText}`] });
    try {
      // No phone for 5 s: the computer reads nothing out.
      const before = (await caretRelays()).length;
      await sleep(5000);
      assert.equal((await caretRelays()).length, before);

      const joined = await joinRoom(road.token, professionalId);
      const preview = await waitFor(
        () => joined.relayed().find((payload) => payload.kind === 'caret_context' && payload.detected === true),
        { what: 'the caret preview on the phone', timeout: 10000 },
      );
      assert.ok(preview.preview.startsWith('Patiente vue ce matin. Examen clinique'), preview.preview);
      assert.ok(preview.preview.length <= 221, `${preview.preview.length}`);
      assert.ok(preview.preview.endsWith('…'));
      assert.ok(!('text' in preview), 'the field itself never leaves');
      await joined.leave();
      await waitFor(async () => !(await presenceBar()), { what: 'the phone gone', timeout: 10000 });
      // Polling stops with the phone.
      const after = (await caretRelays()).length;
      await sleep(3000);
      assert.equal((await caretRelays()).length, after);
    } finally {
      target.stop();
    }
  });

  it('types a signed dictation of the phone once; replayed, unsigned and foreign commands paste nothing', async () => {
    assert.ok(pairingId, 'paired by the test before');
    const target = await focusedTarget(road.app);
    try {
      const fields = { machineId, pairingId };
      const start = await mobile.command(pinnedKey, { ...fields, kind: 'start' });
      const partial = await mobile.command(pinnedKey, { ...fields, kind: 'partial', text: 'Tension' });
      const stop = await mobile.command(pinnedKey, { ...fields, kind: 'stop', text: DICTATED });
      for (const command of [start, partial, stop]) assert.equal((await mobile.post(command)).status, 202);
      await waitFor(() => target.read() === DICTATED, { what: 'the dictated text in the program', timeout: 15000 });

      const stranger = await newPhoneKey();
      const refused = [
        stop,
        await mobile.command(pinnedKey, { ...fields, kind: 'start' }, { sign: false }),
        await mobile.command(pinnedKey, { ...fields, kind: 'stop', text: 'non signé' }, { sign: false }),
        await mobile.command(stranger, { ...fields, kind: 'start' }),
        await mobile.command(stranger, { ...fields, kind: 'stop', text: 'clé étrangère' }),
        await mobile.command(pinnedKey, { ...fields, machineId: 'autre-poste', kind: 'start' }),
      ];
      for (const command of refused) await mobile.post({ ...command, machineId });
      await waitFor(async () => {
        const drained = new Set((await devCall('GET', '/__dev/remote-control/log')).filter((entry) => entry.event === 'drained').map((entry) => entry.id));
        return refused.every((command) => drained.has(command.id));
      }, { what: 'the refused commands drained' });
      await sleep(1000);
      assert.equal(target.read(), DICTATED);
      assert.equal(await slotFree(), true);
    } finally {
      target.stop();
    }
  });

  it('ends a phone dictation that never stops after the time-out, with the slot free and nothing pasted', async () => {
    const target = await focusedTarget(road.app);
    try {
      await mobile.post(await mobile.command(pinnedKey, { machineId, pairingId, kind: 'start' }));
      await waitFor(async () => !(await slotFree()), { what: 'the slot taken', timeout: 10000 });
      await waitFor(() => overlayVisible(road.app), { what: 'the overlay shown', timeout: 10000 });
      await waitFor(slotFree, { what: 'the slot free after the time-out', timeout: 45000, interval: 1000 });
      await waitFor(async () => !(await overlayVisible(road.app)), { what: 'the overlay hidden', timeout: 5000 });
      assert.equal(target.read(), '');
    } finally {
      target.stop();
    }
  });

  it('holds no data socket once signed out', async () => {
    await signOut(road.app.session);
    await waitFor(async () => (await dataSockets()).length === 0, { what: 'no data socket', timeout: 10000 });
    await sleep(2500);
    assert.equal((await dataSockets()).length, 0);
  });
});
