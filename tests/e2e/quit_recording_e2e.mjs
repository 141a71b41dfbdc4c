// End-to-end: no recording is lost at a quit, at its recovery offer or by a kill. A recording under way is kept
// every few seconds with its editor's name, so a SIGKILL finds it at the next start; the tray's Quit asks
// "Quit and discard the recording?" and stops nothing meanwhile; the offer keeps the steps through Escape, a quit
// while it is open, and a SIGKILL after Restore, until Discard. A draft that cannot be read is moved aside and
// told of once; a draft of more than 12 MB is kept at SIGTERM. Escape with a typed name asks.
// Usage: node quit_recording_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closedLeavingNothing, pictureAfterFailure } from '../support/flow_ending.mjs';
import { MainPage } from '../support/main_page.mjs';
import { readDraftJournal } from '../support/unsaved_draft.mjs';
import { startTextFixture, typeIntoFixture } from '../support/text_fixture.mjs';
import { quitWays } from '../support/quit_ways.mjs';
import { isAlive, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, fixtureBinary, artefacts] = process.argv.slice(2);
if (!binary || !fixtureBinary || !artefacts) {
  console.error('usage: quit_recording_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-quit-recording-'));
const env = { ...process.env, XDG_DATA_HOME: data };
const recoveryFolder = join(data, 'com.pelliquart.app', 'recovery');
const recoveryFile = join(recoveryFolder, 'unsaved-recording.json');
let page;
let fixture;
let failed = false;

const dialogTitles = () => page.query(`return [...document.querySelectorAll('[role="dialog"] h2')].map((h) => h.textContent.trim());`);
const stepSummaries = () => page.query(`return [...document.querySelectorAll('.step-row__summary')].map((node) => node.textContent);`);
const nameField = () => page.query(`return document.querySelector('input[placeholder="Macro name"]')?.value ?? null`);
const waitForDialog = (title, limitMs = 20000) =>
  waitFor(`"${title}"`, async () => ((await dialogTitles()).includes(title) ? true : undefined), limitMs);
const waitForNoDialog = (title) => waitFor(`"${title}" closed`, async () => ((await dialogTitles()).includes(title) ? undefined : true));
const readDraft = () => readDraftJournal(recoveryFile);

// The fixture below the main window, where neither it nor the mini player (which stays above) covers the field.
async function startFixture() {
  const started = await startTextFixture(fixtureBinary);
  const origin = () => xdotool('getwindowgeometry', started.id).match(/Position: (-?\d+),(-?\d+)/).slice(1).map(Number);
  const [oldX, oldY] = origin();
  xdotool('windowmove', '--sync', started.id, 40, 910);
  const [newX, newY] = origin();
  started.field = [started.field[0] + newX - oldX, started.field[1] + newY - oldY];
  return started;
}

async function start() {
  page = await MainPage.open(env, binary, artefacts);
  await page.settleMiniPlayer();
}

async function ended(how, fire) {
  const pid = page.pid;
  fire();
  await waitFor(`the exit after ${how}`, () => (isAlive(pid) ? undefined : true), 10000);
  let left;
  try {
    left = await page.close();
  } catch (error) {
    // A kill is the one ending with a status of its own.
    if (how !== 'SIGKILL' || !/ended with status 137$/.test(error.message)) throw error;
    left = [];
  } finally {
    page = undefined;
  }
  assert.deepEqual(left, [], `${how} left no process behind`);
}

const kill = (signal) => ended(signal, () => process.kill(page.pid, signal));

async function pressEscape() {
  page.focusWindow();
  xdotool('key', '--clearmodifiers', 'Escape');
}

try {
  fixture = await startFixture();
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();

  // A recording under way: the tray's Quit asks and stops nothing.
  await page.openNewMacroEditor('Weekly report');
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  xdotool('windowfocus', '--sync', fixture.id);
  await typeIntoFixture(fixture, 'hello');
  await page.focusWindow();
  (await quitWays.tray(page.pid))();
  await waitForDialog('Quit and discard the recording?');
  await page.screenshot('e2e-quit-recording-question.png');
  await sleep(2500); // past the time the page has to answer
  assert.ok(isAlive(page.pid), 'the question keeps the application');
  await page.clickText('Keep recording');
  await waitForNoDialog('Quit and discard the recording?');
  await page.waitForText('Recording in progress...');

  // Kept every few seconds: a SIGKILL after the periodic write loses nothing of it.
  await waitFor('the recording written', () => {
    try {
      return readDraft().events.length > 0 ? true : undefined;
    } catch {
      return undefined;
    }
  }, 15000);
  await kill('SIGKILL');
  const killed = readDraft();
  assert.equal(killed.record.draft.name, 'Weekly report', 'the recording keeps its editor name');
  assert.equal(killed.record.recordingUnderWay, true, 'the draft says its editor recorded');
  assert.ok(killed.events.length > 0, 'the recording so far has its events');

  // The offer: Escape leaves it and deletes nothing; a quit while it is open keeps the steps too.
  await start();
  await waitForDialog('Restore unsaved recording?');
  await page.screenshot('e2e-quit-recording-offer.png');
  await pressEscape();
  await waitForNoDialog('Restore unsaved recording?');
  await sleep(500);
  assert.ok(existsSync(recoveryFile), 'Escape at the offer keeps the draft');
  await kill('SIGTERM');
  await start();
  await waitForDialog('Restore unsaved recording?');
  await ended('the menu Quit', await quitWays.menu(page.pid));
  assert.ok(existsSync(recoveryFile), 'a quit while the offer is open keeps the draft');

  // Restore gives the editor the steps; a SIGKILL before a save loses nothing; Discard lets them go.
  await start();
  await waitForDialog('Restore unsaved recording?');
  await page.clickText('Restore');
  await waitFor('the restored steps', async () => ((await stepSummaries()).some((step) => step.includes('hello')) ? true : undefined));
  assert.equal(await nameField(), 'Weekly report');
  await kill('SIGKILL');
  await start();
  await waitForDialog('Restore unsaved recording?');
  await page.clickText('Discard');
  await waitFor('the draft let go', () => (existsSync(recoveryFile) ? undefined : true));
  await kill('SIGTERM');

  // A draft that cannot be read is moved aside and told of once.
  writeFileSync(recoveryFile, '{"mode":"add","draft":{"id":"d1","na');
  await start();
  await page.waitForText('Steps from an earlier session could not be restored');
  const aside = readdirSync(recoveryFolder).filter((name) => name.endsWith('.unreadable'));
  assert.equal(aside.length, 1, 'the broken draft is moved aside');
  await page.waitForText(aside[0]);
  assert.ok(!existsSync(recoveryFile), 'nothing is left in its place');
  // Escape with a typed name asks before anything is lost.
  await page.openNewMacroEditor('Weekly report');
  await pressEscape();
  await waitForDialog('Discard changes?');
  await page.clickText('Keep editing');
  assert.equal(await nameField(), 'Weekly report');
  await kill('SIGTERM');
  await start();
  await sleep(1000);
  assert.ok(!(await page.query('return document.body.innerText')).includes('could not be restored'), 'told once');

  // A draft of more than 12 MB is kept at SIGTERM, with the storage work the quit waits for.
  const moves = Array.from({ length: 150000 }, (_, index) => ({ time: index, type: 5, x: 1000.5 + (index % 100), y: 500.25, flags: 0 }));
  const big = {
    mode: 'add',
    draft: {
      id: 'big-1', name: 'Long recording', colorId: 'peach', iconId: 'bell', active: true, order: 0, rawEvents: moves,
      groupedEvents: [{ id: 'g1', type: 'mouse_movement', summary: 'Move the pointer', startTime: 0, endTime: moves.length - 1, events: moves, eventIndices: moves.map((_, index) => index) }],
    },
  };
  await kill('SIGTERM');
  writeFileSync(recoveryFile, JSON.stringify(big));
  const size = statSync(recoveryFile).size;
  assert.ok(size > 12 << 20, `the draft holds ${size} bytes`);
  await start();
  await waitForDialog('Restore unsaved recording?', 60000);
  await page.clickText('Restore');
  await waitFor('the long draft restored', async () => ((await nameField()) === 'Long recording' ? true : undefined), 60000);
  await sleep(1000);
  await kill('SIGTERM');
  assert.equal(readDraft().record.draft.rawEvents.length, moves.length, 'the long draft is kept whole');
  await start();
  await waitForDialog('Restore unsaved recording?', 60000);
  console.log('e2e recording kept through quits, kills and its offer; broken draft moved aside; long draft kept');
} catch (error) {
  failed = true;
  console.error(error);
  pictureAfterFailure(artefacts, 'e2e-quit-recording-failure.png');
} finally {
  if (!(await closedLeavingNothing(page))) failed = true;
  if (fixture && fixture.child.exitCode === null) fixture.child.kill('SIGTERM');
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
