// A voice edit in another application, in the real application: the GTK
// program holds a text, an assistant dictation from the tray says what to
// change, the overlay previews the one edit, Ctrl+Enter (through XTest)
// applies it once in the program's field, the overlay gives the count and
// the history keeps the modification; nothing is learned from it. Cancelled
// instead, the text stays as it was.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { APP_BINARY, run, sleep, waitFor } from './lib/process.mjs';
import { backendAnswers, devCall } from './lib/backend.mjs';
import { TEXT_TARGET, asUser, dictate, focusedTarget, overlayText, signedInApp, spokenWav } from './lib/dictation-road.mjs';

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : !existsSync(TEXT_TARGET) ? `not built: ${TEXT_TARGET}` : false;
const INITIAL = 'Bilan : hyperkaliémie à 5,9 mmol/l. Contrôle demain.';
const EDITED = 'Bilan : hypokaliémie à 5,9 mmol/l. Contrôle demain.';
const INSTRUCTION = 'remplace hyperkaliémie par hypokaliémie';

describe('a voice edit in another application', { skip }, () => {
  let road;
  let wav;
  let target;

  before(async () => {
    assert.ok(await backendAnswers(), 'the local backend must run (e2e/run starts it)');
    road = await signedInApp();
    wav = spokenWav(road.profile, 'Remplace hyperkaliémie par hypokaliémie.');
  });

  after(async () => {
    target?.stop();
    await road?.close();
  });

  async function previewed() {
    await waitFor(async () => (await overlayText(road.app)).includes('Remplacement'), { what: 'the preview in the overlay', timeout: 30000 });
  }

  it('previews one edit, applies it once with Ctrl+Enter, and records it without learning', async () => {
    target = await focusedTarget(road.app, { args: [`--text=${INITIAL}`] });
    assert.equal(target.read(), INITIAL);
    await dictate(road.app, { transcript: `Mode assistant, ${INSTRUCTION}`, wav });
    await previewed();
    const received = (await devCall('GET', '/__dev/ai/edits')).received;
    assert.equal(received.at(-1).window.includes('hyperkaliémie'), true, 'the field text went to the assistant');
    await run('xdotool', ['key', 'ctrl+Return']);
    await waitFor(() => target.read() === EDITED, { what: `the edited text (${JSON.stringify(target.read())})`, timeout: 15000 });
    const seen = [];
    await waitFor(async () => {
      const text = await overlayText(road.app);
      seen.push(text.replace(/\s+/g, ' ').slice(0, 200));
      return text.includes('✓ 1 modification');
    }, { what: 'the applied count', timeout: 10000 }).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify([...new Set(seen)])}`);
    });
    await sleep(1500);
    assert.equal(target.read(), EDITED, 'written once');

    await waitFor(async () => {
      const { records } = await asUser(road.token, 'GET', '/api/v1/voice-recognition/history');
      return records.some((record) => record.mode === 'assistant' && record.final_text.includes('hypokaliémie'));
    }, { what: 'the modification in the history', timeout: 15000 });
    const { corrections } = await asUser(road.token, 'GET', '/api/post-processing/corrections/voice_dictation');
    assert.deepEqual(corrections, [], 'nothing learned from a voice edit');
  });

  it('leaves the text as it was when the preview is cancelled', async () => {
    target?.stop();
    target = await focusedTarget(road.app, { args: [`--text=${INITIAL}`] });
    await dictate(road.app, { transcript: INSTRUCTION, wav });
    await previewed();
    await run('xdotool', ['key', 'ctrl+period']);
    await waitFor(async () => (await overlayText(road.app)).includes('Modification annulée'), { what: 'the cancellation', timeout: 10000 });
    await sleep(1500);
    assert.equal(target.read(), INITIAL);
  });
});
