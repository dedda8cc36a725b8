// The devices of one account around the real application, with a scripted
// phone on the same account: presence in the account's room, the data-events
// socket, pairing by the number shown on the computer, the caret sealed to
// the phone that proved its key, signed remote commands that type at the
// caret of the focused program (and nothing of a late or revoked one), and
// the phone's consultation shown by the consultation widget in its phone mode.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { APP_BINARY, sleep, waitFor } from "./lib/process.mjs";
import { backendAnswers, devCall } from "./lib/backend.mjs";
import { focusedTarget, overlayVisible, signedInApp, slotFree as slotFreeFor, TEXT_TARGET } from "./lib/dictation-road.mjs";
import { pageHandles, signOut, textOf, waitForElement } from "./lib/app-page.mjs";
import { caretReader, joinRoom, newPhoneKey, pairPhone, phone } from "./lib/phone.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : !existsSync(TEXT_TARGET) ? `not built: ${TEXT_TARGET}` : false;

const DICTATED = "Tension 12/8, pouls régulier, pas de souffle.";

describe("presence, data events, pairing and remote control", { skip }, () => {
  let road;
  let mobile;
  let machineId;
  let pairingId;
  let pinnedKey;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    road = await signedInApp();
    mobile = phone(road.token);
  });

  after(async () => road?.close());

  const dataSockets = async () => (await devCall("GET", "/__dev/data-socket/sockets")).filter((socket) => socket.userId === road.user.id);
  const inPage = (script) => road.app.session.execute(`arguments[0]((() => { ${script} })())`);
  const toastTitles = () => inPage(`return [...document.querySelectorAll('[data-testid="toast-title"]')].map((node) => node.textContent);`);
  const presenceBar = () => inPage(`return document.querySelector('[data-testid="device-presence-bar"]') !== null;`);
  const slotFree = () => slotFreeFor(road.token);

  it("holds one data socket while signed in, back within 5 s after a drop", async () => {
    await waitFor(async () => (await dataSockets()).length === 1, { what: "one data socket", timeout: 10000 });
    assert.equal((await devCall("POST", "/__dev/data-socket/drop", { userId: road.user.id })).dropped, 1);
    await waitFor(async () => (await dataSockets()).length === 1, { what: "the data socket back", timeout: 5000 });
    assert.equal((await dataSockets()).length, 1);
  });

  it("shows the phone when it joins, once, and forgets it when it leaves; no caret text goes out without it", async () => {
    const { professionalId } = road.user;
    // A web browser of the account is there for 5 s without any phone: nothing read at the caret reaches it.
    const browser = await joinRoom(road.token, professionalId, { device: "web" });
    await sleep(5000);
    assert.deepEqual(
      browser.relayed().filter((payload) => payload.kind === "caret_context"),
      [],
    );

    const joined = await joinRoom(road.token, professionalId);
    await waitFor(presenceBar, { what: "the presence bar", timeout: 10000 });
    await waitFor(async () => (await toastTitles()).includes("Téléphone connecté"), { what: "the toast" });
    await waitFor(() => joined.relayed().some((payload) => payload.kind === "host_hello" && payload.device === "desktop"), {
      what: "the host hello",
    });
    await sleep(1000);
    assert.equal((await toastTitles()).filter((title) => title === "Téléphone connecté").length, 1);
    await joined.leave();
    await waitFor(async () => !(await presenceBar()), { what: "the presence bar gone", timeout: 10000 });
    await browser.leave();
  });

  it("pairs only after the right tap and the confirmation on the computer; a wrong tap closes the challenge", async () => {
    const machine = await waitFor(async () => (await mobile.machines()).find((entry) => entry.online), {
      what: "the computer announced",
      timeout: 20000,
    });
    machineId = machine.id;
    // The installation's own id: another computer of the account announces another one.
    assert.equal(machineId, await inPage(`return localStorage.getItem('tolvek_device_instance_id');`));

    const shownNumber = async () =>
      Number(await textOf(road.app.session, await waitForElement(road.app.session, '[data-testid="desktop-pairing-code"]')));
    const dialogGone = () => inPage(`return document.querySelector('[data-testid="desktop-pairing-dialog"]') === null;`);

    // A wrong tap.
    const first = await mobile.requestPairing(machineId, await newPhoneKey());
    const shown = await shownNumber();
    const offered = await waitFor(async () => (await mobile.challenge(machineId))?.options, { what: "the three numbers" });
    assert.equal(offered.length, 3);
    assert.ok(offered.includes(shown));
    for (const challenge of await devCall("GET", "/__dev/pairing-challenges")) {
      assert.ok(!("correct" in challenge), JSON.stringify(challenge));
    }
    assert.equal(
      (
        await mobile.guess(
          machineId,
          first.pairingId,
          offered.find((value) => value !== shown),
        )
      ).status,
      200,
    );
    assert.equal((await mobile.guess(machineId, first.pairingId, shown)).status, 409);
    await waitFor(dialogGone, { what: "the dialog closed", timeout: 5000 });
    await waitFor(async () => (await mobile.challenge(machineId))?.result === "wrong", { what: "the phone told" });

    // A right tap, confirmed on the computer.
    ({ pairingId, key: pinnedKey } = await pairPhone(road.app, mobile, machineId));
    await waitFor(dialogGone, { what: "the dialog closed" });
  });

  it("seals the caret preview to the paired phone that proved its key; a phone with the token only and the backend see no text", async () => {
    assert.ok(pairingId, "paired by the test before");
    const { professionalId } = road.user;
    const fieldText = `Patiente vue ce matin. ${"Examen clinique sans particularité. ".repeat(10)}Suite au prochain rendez-vous.`;
    const caretRelays = async () =>
      (await devCall("GET", "/__dev/rooms/relays")).filter(
        (entry) => ["caret_context", "caret_sealed"].includes(entry.kind) && entry.fromDevice === "desktop",
      );
    const target = await focusedTarget(road.app, { args: [`--text=${fieldText}`] });
    try {
      // No phone for 5 s: the computer reads nothing out.
      const before = (await caretRelays()).length;
      await sleep(5000);
      assert.equal((await caretRelays()).length, before);

      // A socket with the account's token, in the room as a phone, asking for the caret, without the pinned key.
      const keyless = await joinRoom(road.token, professionalId);
      const asking = setInterval(() => keyless.send({ kind: "caret_request" }), 500);
      await sleep(5000);
      clearInterval(asking);
      assert.deepEqual(
        keyless.relayed().filter((payload) => ["caret_context", "caret_sealed"].includes(payload.kind)),
        [],
      );
      assert.equal((await caretRelays()).length, before);
      await keyless.leave();
      await waitFor(async () => !(await presenceBar()), { what: "the keyless phone gone", timeout: 10000 });

      const joined = await joinRoom(road.token, professionalId);
      const reader = caretReader(joined, { machineId, pairingId, key: pinnedKey });
      const preview = await waitFor(async () => (await reader.previews()).find((context) => context.detected === true), {
        what: "the caret preview on the phone",
        timeout: 10000,
      });
      reader.stop();
      assert.ok(preview.preview.startsWith("Patiente vue ce matin. Examen clinique"), preview.preview);
      assert.ok(preview.preview.length <= 221, `${preview.preview.length}`);
      assert.ok(preview.preview.endsWith("…"));
      assert.ok(!("text" in preview), "the field itself never leaves");
      const relayed = JSON.stringify(await devCall("GET", "/__dev/rooms/relays"));
      assert.ok(!relayed.includes("Patiente vue ce matin"), "the backend relayed the caret in clear");
      assert.ok((await caretRelays()).every((entry) => entry.kind === "caret_sealed"));
      await joined.leave();
      await waitFor(async () => !(await presenceBar()), { what: "the phone gone", timeout: 10000 });
      // Polling stops with the phone.
      const after = (await caretRelays()).length;
      await sleep(3000);
      assert.equal((await caretRelays()).length, after);
    } finally {
      target.stop();
    }
  });

  it("types a signed dictation of the phone once; replayed, unsigned and foreign commands paste nothing", async () => {
    assert.ok(pairingId, "paired by the test before");
    const target = await focusedTarget(road.app);
    try {
      const fields = { machineId, pairingId };
      const start = await mobile.command(pinnedKey, { ...fields, kind: "start" });
      const partial = await mobile.command(pinnedKey, { ...fields, kind: "partial", text: "Tension" });
      const stop = await mobile.command(pinnedKey, { ...fields, kind: "stop", text: DICTATED });
      for (const command of [start, partial, stop]) assert.equal((await mobile.post(command)).status, 202);
      await waitFor(() => target.read() === DICTATED, { what: "the dictated text in the program", timeout: 15000 });

      const stranger = await newPhoneKey();
      const refused = [
        stop,
        await mobile.command(pinnedKey, { ...fields, kind: "start" }, { sign: false }),
        await mobile.command(pinnedKey, { ...fields, kind: "stop", text: "non signé" }, { sign: false }),
        await mobile.command(stranger, { ...fields, kind: "start" }),
        await mobile.command(stranger, { ...fields, kind: "stop", text: "clé étrangère" }),
        await mobile.command(pinnedKey, { ...fields, machineId: "autre-poste", kind: "start" }),
      ];
      for (const command of refused) await mobile.post({ ...command, machineId });
      await waitFor(
        async () => {
          const drained = new Set(
            (await devCall("GET", "/__dev/remote-control/log")).filter((entry) => entry.event === "drained").map((entry) => entry.id),
          );
          return refused.every((command) => drained.has(command.id));
        },
        { what: "the refused commands drained" },
      );
      await sleep(1000);
      assert.equal(target.read(), DICTATED);
      assert.equal(await slotFree(), true);
    } finally {
      target.stop();
    }
  });

  it("pastes nothing of a command held back and posted again 2 minutes later, and tells the phone why", async () => {
    assert.ok(pairingId, "paired by the test before");
    const room = await joinRoom(road.token, road.user.professionalId);
    const target = await focusedTarget(road.app);
    try {
      // Signed by the phone 2 minutes ago, taken out of the mailbox and posted
      // again now, with the backend's clock 2 minutes on: the backend stamps
      // them as just received, their sequence numbers are still new.
      await devCall("POST", "/__dev/clock/advance", { ms: 120_000 });
      const signedAt = Date.now() - 120_000;
      const held = [
        await mobile.command(pinnedKey, { machineId, pairingId, kind: "start", sentAt: signedAt }),
        await mobile.command(pinnedKey, {
          machineId,
          pairingId,
          kind: "stop",
          text: "Texte retenu deux minutes.",
          sentAt: signedAt + 1000,
        }),
      ];
      for (const command of held) assert.equal((await mobile.post(command)).status, 202);
      const refusals = await waitFor(
        () => {
          const told = room.relayed().filter((payload) => payload.kind === "remote_refused");
          return held.every((command) => told.some((payload) => payload.commandId === command.id)) ? told : null;
        },
        { what: "the phone told of both refusals", timeout: 10000 },
      );
      assert.ok(
        refusals.every((payload) => payload.reason === "clock-skew" && payload.pairingId === pairingId),
        JSON.stringify(refusals),
      );
      await sleep(1000);
      assert.equal(target.read(), "");
      assert.equal(await slotFree(), true);
    } finally {
      target.stop();
      await room.leave();
    }
  });

  it("shows the widget in its phone mode for a phone's consultation; its end hides it, unless the widget stays on screen", async () => {
    assert.ok(pairingId, "paired by the test before");
    const { session } = road.app;
    const handles = await pageHandles(session);
    await session.switchTo(handles.main);
    const widgetShown = async () => (await road.app.invoke("plugin:window|is_visible", { label: "ambient-widget" })).value === true;
    const widgetView = async () => {
      await session.switchTo(handles.widget);
      try {
        return await inPage(`const has = (id) => document.querySelector('[data-testid="' + id + '"]');
          return { badge: has('ambient-widget-phone-badge')?.textContent ?? null, finish: !!has('ambient-widget-finish'), start: !!has('ambient-widget-start'),
            teleconsult: !!has('ambient-widget-teleconsult'), text: has('ambient-widget')?.textContent ?? '', stored: localStorage.getItem('tolvek.remote-audio-source') };`);
      } finally {
        await session.switchTo(handles.main);
      }
    };
    const setVisibility = async (label) => {
      const pressed = () =>
        inPage(`const q = (s) => document.querySelector(s);
        if (!q('[data-testid="settings-nav"]')) q('[data-testid="sidebar-nav-settings"]')?.click();
        const group = q('[data-testid="settings-group-system"]');
        if (group && group.getAttribute('aria-expanded') !== 'true') group.click();
        q('[data-testid="settings-pane-widget"]')?.click();
        const choice = [...document.querySelectorAll('[data-testid="settings-pane-body-widget"] [role="radio"]')].find((b) => b.textContent.includes(${JSON.stringify(label)}));
        choice?.click();
        return choice?.getAttribute('aria-checked') === 'true';`);
      await waitFor(pressed, { what: `the widget set to "${label}"`, timeout: 10000 });
      await inPage(`document.querySelector('button[aria-label="Fermer les paramètres"]')?.click(); return null;`);
      await waitFor(async () => !(await inPage(`return !!document.querySelector('[data-testid="settings-nav"]');`)), {
        what: "the settings closed",
      });
    };
    const recordings = async () => (await devCall("GET", "/__dev/recordings")).length;
    const consultation = (kind, text) =>
      mobile.command(pinnedKey, { machineId, pairingId, kind, mode: "consultation", ...(text ? { text } : {}) });

    for (const [label, staysShown] of [
      ["Pendant l’écoute", false],
      ["Toujours visible", true],
    ]) {
      await setVisibility(label);
      await waitFor(async () => (await widgetShown()) === staysShown, {
        what: `the widget ${staysShown ? "shown" : "hidden"} by its setting`,
        timeout: 10000,
      });
      const target = await focusedTarget(road.app);
      try {
        const recordedBefore = await recordings();
        await mobile.post(await consultation("start"));
        await waitFor(widgetShown, { what: "the widget shown for the phone", timeout: 10000 });
        const listening = await waitFor(async () => ((await widgetView()).badge ? widgetView() : null), {
          what: "the phone badge",
          timeout: 10000,
        });
        assert.equal(listening.badge, "Consultation ambiante depuis le téléphone");
        assert.ok(listening.text.includes("Arrêt depuis le téléphone"), listening.text);
        assert.ok(listening.text.includes("Téléphone"), listening.text);
        assert.equal(listening.finish, false);
        assert.equal(listening.teleconsult, false);
        assert.equal(listening.stored, "phone");

        await mobile.post(await consultation("stop", "Toux sèche depuis trois jours."));
        await waitFor(async () => (await widgetView()).badge === null, { what: "the phone mode ended", timeout: 10000 });
        if (staysShown) {
          await sleep(1000);
          assert.equal(await widgetShown(), true, "a widget set to stay on screen stays");
          const idle = await widgetView();
          assert.equal(idle.start, true, "back on its idle view");
          assert.equal(idle.stored, null);
        } else {
          await waitFor(async () => !(await widgetShown()), { what: "the widget hidden", timeout: 10000 });
          assert.equal((await widgetView()).stored, null);
        }
        await waitFor(slotFree, { what: "the slot free after the consultation", timeout: 15000 });
        assert.equal(target.read(), "", "a consultation types nothing at the caret");
        assert.equal(await recordings(), recordedBefore, "this computer records nothing of its own for the phone");
      } finally {
        target.stop();
      }
    }
  });

  it("ends a phone dictation that never stops after the time-out, with the slot free and nothing pasted", async () => {
    const target = await focusedTarget(road.app);
    try {
      await mobile.post(await mobile.command(pinnedKey, { machineId, pairingId, kind: "start" }));
      await waitFor(async () => !(await slotFree()), { what: "the slot taken", timeout: 10000 });
      await waitFor(() => overlayVisible(road.app), { what: "the overlay shown", timeout: 10000 });
      await waitFor(slotFree, { what: "the slot free after the time-out", timeout: 45000, interval: 1000 });
      await waitFor(async () => !(await overlayVisible(road.app)), { what: "the overlay hidden", timeout: 5000 });
      assert.equal(target.read(), "");
    } finally {
      target.stop();
    }
  });

  it('"Révoquer" in the account pane makes the phone\'s next signed command refused', async () => {
    assert.ok(pairingId, "paired by the test before");
    const revoked = () =>
      inPage(`const q = (s) => document.querySelector(s);
      if (!q('[data-testid="settings-nav"]')) q('[data-testid="sidebar-nav-settings"]')?.click();
      const group = q('[data-testid="settings-group-account"]');
      if (group && group.getAttribute('aria-expanded') !== 'true') group.click();
      q('[data-testid="settings-pane-profile"]')?.click();
      const phones = [...document.querySelectorAll('[data-testid="paired-phone"]')];
      phones.find((row) => row.textContent.includes('Appareillé'))?.querySelector('[data-testid="paired-phone-revoke"]')?.click();
      return !!q('[data-testid="paired-phones"]') && document.querySelectorAll('[data-testid="paired-phone"]').length === 0;`);
    await waitFor(revoked, { what: "the phone revoked in the account pane", timeout: 10000 });
    await inPage(`document.querySelector('button[aria-label="Fermer les paramètres"]')?.click(); return null;`);
    const room = await joinRoom(road.token, road.user.professionalId);
    const target = await focusedTarget(road.app);
    try {
      const start = await mobile.command(pinnedKey, { machineId, pairingId, kind: "start" });
      const stop = await mobile.command(pinnedKey, { machineId, pairingId, kind: "stop", text: "Après la révocation." });
      for (const command of [start, stop]) assert.equal((await mobile.post(command)).status, 202);
      const told = await waitFor(
        () => room.relayed().find((payload) => payload.kind === "remote_refused" && payload.commandId === stop.id),
        { what: "the refusal sent to the phone", timeout: 10000 },
      );
      assert.equal(told.reason, "unknown-pairing");
      await sleep(1000);
      assert.equal(target.read(), "");
      assert.equal(await slotFree(), true);
    } finally {
      target.stop();
      await room.leave();
    }
  });

  it("holds no data socket once signed out", async () => {
    await signOut(road.app.session);
    await waitFor(async () => (await dataSockets()).length === 0, { what: "no data socket", timeout: 10000 });
    await sleep(2500);
    assert.equal((await dataSockets()).length, 0);
  });
});
