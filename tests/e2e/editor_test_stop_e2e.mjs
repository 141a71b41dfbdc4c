// End-to-end: a Test stopped part-way, on the real executable. A macro of 40 key events over 10 s is tested from
// the editor; while it plays the mini player reads "Testing". Stopped by the editor's Stop, and once more by the
// stop key (Ctrl+Esc, pressed by a separate X client), the editor tells how many of the 40 events it reached before
// the stop and how many of its keys did not play, and the mini player reads "Ready" again. Pelliquart holds the
// keyboard focus throughout, so none of the keys is typed anywhere. Screenshots go to the artefact folder.
// Usage: node editor_test_stop_e2e.mjs <pelliquart executable> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MainPage } from '../support/main_page.mjs';
import { closeCleanly, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, artefacts] = process.argv.slice(2);
if (!binary || !artefacts) {
  console.error('usage: editor_test_stop_e2e.mjs <pelliquart executable> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const EVENTS = 40;
// Key down and up in turn, a quarter of a second apart, in four steps of ten.
const rawEvents = Array.from({ length: EVENTS }, (_, e) => ({ time: e * 0.25, type: e % 2 ? 11 : 10, keyCode: Math.floor(e / 2) % 26 }));
const macro = {
  id: 'stopped-test',
  name: 'Long keys',
  colorId: 'peach',
  colorHex: '#FF825F',
  iconId: 'bolt',
  active: true,
  order: 0,
  rawEvents,
  groupedEvents: Array.from({ length: 4 }, (_, g) => ({
    id: `stopped-test-${g}`,
    type: 'keystroke_sequence',
    summary: `Type ${g}`,
    startTime: g * 2.5,
    endTime: g * 2.5 + 2.25,
    events: rawEvents.slice(g * 10, g * 10 + 10),
    eventIndices: Array.from({ length: 10 }, (_, i) => g * 10 + i),
  })),
};
const settings = { runDuration: '07:00:00', interactionInterval: '00:30:00', randomInteractions: false, notificationsEnabled: true, countdownSecs: 5, lastRunTimestamp: null, nextRunTimestamp: null };
// Pelliquart holds the keyboard focus, so the keys that came before the stop did not play, and the outcome says so.
const STOPPED = new RegExp(`^Last Test: Test stopped after (\\d+) of ${EVENTS} events; (\\d+) keys? did not play \\(\\d+:\\d\\d:\\d\\d [AP]M\\)$`);

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-test-stop-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
let failed = false;

const lastTest = () => page.query(`return document.querySelector('.macro-editor__last-test')?.textContent ?? null;`);

// The mini player's label, read in its own page.
async function miniPlayerLabel() {
  const { session } = page;
  const main = await session.findPage('index.html');
  const mini = await session.findPage('miniplayer.html');
  if (!mini) return null;
  await session.switchTo(mini);
  try {
    return await session.execute(`return document.querySelector('.mini-player__label')?.textContent ?? null;`);
  } finally {
    await session.switchTo(main);
  }
}
const miniPlayerReads = (label) =>
  waitFor(`the mini player reading ${label}`, async () => ((await miniPlayerLabel()) === label ? true : undefined), 15000);

// Tests the macro, stops it a second in with `stop`, and answers what the editor then says.
async function stoppedTest(how, stop, before) {
  await page.clickText('Test');
  await miniPlayerReads('Testing');
  await sleep(1000);
  await stop();
  const told = await waitFor(`the outcome of the Test stopped by ${how}`, async () => {
    const text = await lastTest();
    return text && text !== before && !text.startsWith('Last Test: Test stopped (') ? text : undefined;
  }, 15000);
  const played = STOPPED.exec(told);
  assert.ok(played, `the Test stopped by ${how} tells what played: ${JSON.stringify(told)}`);
  const count = Number(played[1]);
  assert.ok(count >= 1 && count < EVENTS, `some but not all events played before the stop by ${how}: ${count}`);
  const missed = Number(played[2]);
  assert.ok(missed >= 1 && missed <= count, `the keys that did not play before the stop by ${how}: ${missed} of ${count}`);
  await miniPlayerReads('Ready');
  return told;
}

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  assert.deepEqual(await page.call('save_app_state', { state: { macros: [macro], settings, window: null } }), { ok: null });
  await page.reload();
  await page.click('.sidebar-nav-item[data-nav="macros"]');
  await page.waitForText('Add Macro');
  await page.click(`[aria-label=${JSON.stringify(`Edit ${macro.name}`)}]`);
  await page.waitForText('Edit macro');

  const byStop = await stoppedTest('the editor\'s Stop', () => page.click('.macro-button--stop'), null);
  await page.screenshot('e2e-test-stopped.png');
  const byKey = await stoppedTest('the stop key', () => execFileSync('xdotool', ['key', 'ctrl+Escape']), byStop);
  console.log(`e2e: the editor said ${JSON.stringify(byStop)}, then ${JSON.stringify(byKey)}`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-test-stop-failure.png').catch(() => {});
} finally {
  if (page && !(await closeCleanly(page.session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
