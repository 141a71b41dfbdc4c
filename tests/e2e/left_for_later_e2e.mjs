// End-to-end: a draft left for later is never shelved by the next recording. Escape at "Restore unsaved
// recording?" and then a new recording keeps both drafts, the waiting one set aside under a readable name; the
// next start offers each by its macro's name, one after the other, and Restore, Discard and Escape act on the one
// offered. Screenshots go to the artefact folder.
// Usage: node left_for_later_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closedLeavingNothing, pictureAfterFailure } from '../support/flow_ending.mjs';
import { MainPage } from '../support/main_page.mjs';
import { startTextFixture, typeIntoFixture } from '../support/text_fixture.mjs';
import { isAlive, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, fixtureBinary, artefacts] = process.argv.slice(2);
if (!binary || !fixtureBinary || !artefacts) {
  console.error('usage: left_for_later_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-left-for-later-'));
const env = { ...process.env, XDG_DATA_HOME: data };
const recoveryFolder = join(data, 'com.pelliquart.app', 'recovery');
const recoveryFile = join(recoveryFolder, 'unsaved-recording.json');
let page;
let fixture;
let failed = false;

const dialogTitles = () => page.query(`return [...document.querySelectorAll('[role="dialog"] h2')].map((h) => h.textContent.trim());`);
const dialogTexts = () => page.query(`return [...document.querySelectorAll('[role="dialog"] p')].map((p) => p.textContent.trim());`);
const nameField = () => page.query(`return document.querySelector('input[placeholder="Macro name"]')?.value ?? null`);
const waitForNoDialog = (title) => waitFor(`"${title}" closed`, async () => ((await dialogTitles()).includes(title) ? undefined : true));
// The unsaved steps in the recovery folder: each file's name and the macro name it holds.
const drafts = () =>
  readdirSync(recoveryFolder)
    .filter((name) => name.startsWith('unsaved-recording') && name.endsWith('.json'))
    .sort()
    .map((name) => {
      try {
        // The record opens the file.
        return [name, JSON.parse(readFileSync(join(recoveryFolder, name), 'utf8').split('\n')[0]).draft.name];
      } catch {
        return [name, null];
      }
    });
const setAsideName = /^unsaved-recording-\d{8}-\d{6}(-\d+)?\.json$/;

async function start() {
  page = await MainPage.open(env, binary, artefacts);
  await page.settleMiniPlayer();
}

async function terminate() {
  const pid = page.pid;
  process.kill(pid, 'SIGTERM');
  await waitFor('the exit after SIGTERM', () => (isAlive(pid) ? undefined : true), 10000);
  const left = await page.close();
  page = undefined;
  assert.deepEqual(left, [], 'SIGTERM left no process behind');
}

async function pressEscape() {
  page.focusWindow();
  xdotool('key', '--clearmodifiers', 'Escape');
}

// The offer of the macro `name`, with what it says.
async function waitForOffer(name) {
  const says = `"${name}" has`;
  await waitFor(`the offer of "${name}"`, async () => ((await dialogTexts()).some((text) => text.startsWith(says)) ? true : undefined), 20000);
  return dialogTexts();
}

// `underWay` runs once the recording has started.
async function recordInto(name, text, underWay = async () => {}) {
  await page.openNewMacroEditor(name);
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  await underWay();
  xdotool('windowfocus', '--sync', fixture.id);
  await typeIntoFixture(fixture, text);
  await page.focusWindow();
  await page.clickText('Stop Recording');
  await waitFor(`the steps of "${name}"`, async () => ((await page.stepSummaries()).some((step) => step.includes(text)) ? true : undefined), 20000);
}

try {
  // Below the main window, where neither it nor the mini player (which stays above) covers the field.
  fixture = await startTextFixture(fixtureBinary, ['--at', 40, 910]);
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  await recordInto('Invoice run', 'abc');
  await terminate();
  assert.deepEqual(drafts(), [['unsaved-recording.json', 'Invoice run']]);

  // Left for later, then a new recording: the waiting draft is set aside as the recording starts, readable.
  await start();
  await waitForOffer('Invoice run');
  await pressEscape();
  await waitForNoDialog('Restore unsaved recording?');
  await recordInto('Weekly report', 'xyz', async () => {
    await waitFor('the waiting draft set aside', () => (drafts().length === 2 ? true : undefined), 10000);
    const [setAside, inPlace] = drafts();
    assert.match(setAside[0], setAsideName, 'set aside under a readable name');
    assert.equal(setAside[1], 'Invoice run', 'the set-aside file holds the draft left for later');
    assert.equal(inPlace[0], 'unsaved-recording.json');
  });
  await terminate();
  assert.deepEqual(
    drafts().map(([, name]) => name),
    ['Invoice run', 'Weekly report'],
    'both drafts are kept',
  );
  assert.ok(!readdirSync(recoveryFolder).some((name) => name.endsWith('.unreadable')), 'nothing is named unreadable');

  // The next start offers each by its name: the latest first, the one left for later after it.
  await start();
  const first = await waitForOffer('Weekly report');
  assert.ok(first.includes('1 more unsaved recording is offered after this one.'), first.join(' | '));
  await page.screenshot('e2e-left-for-later-first-offer.png');
  await pressEscape();
  const second = await waitForOffer('Invoice run');
  assert.ok(!second.some((text) => text.includes('offered after this one')), second.join(' | '));
  await page.screenshot('e2e-left-for-later-second-offer.png');
  await page.clickText('Restore');
  await waitFor('the restored steps', async () => ((await page.stepSummaries()).some((step) => step.includes('abc')) ? true : undefined));
  assert.equal(await nameField(), 'Invoice run');
  await page.screenshot('e2e-left-for-later-restored.png');
  // Restored, it takes the draft's place; the one left for later waits beside it.
  const afterRestore = drafts();
  assert.equal(afterRestore.length, 2, JSON.stringify(afterRestore));
  assert.ok(afterRestore.some(([file, name]) => file === 'unsaved-recording.json' && name === 'Invoice run'), JSON.stringify(afterRestore));
  assert.ok(afterRestore.some(([file, name]) => setAsideName.test(file) && name === 'Weekly report'), JSON.stringify(afterRestore));
  await page.clickText('Cancel');
  await page.clickText('Discard');
  await waitFor('the restored draft let go', () => (existsSync(recoveryFile) ? undefined : true));
  await sleep(500);
  assert.deepEqual(await dialogTitles(), [], 'the one left for later waits for the next start');
  await terminate();

  // Offered again alone; Discard removes it, and nothing is offered after.
  await start();
  const alone = await waitForOffer('Weekly report');
  assert.ok(!alone.some((text) => text.includes('offered after this one')), alone.join(' | '));
  await page.clickText('Discard');
  await waitFor('the set-aside draft discarded', () => (drafts().length === 0 ? true : undefined));
  await terminate();
  await start();
  await sleep(1000);
  assert.deepEqual(await dialogTitles(), [], 'nothing is offered once both are answered');
  console.log('e2e draft left for later: set aside readable at the next recording, both offered by name, each answered');
} catch (error) {
  failed = true;
  console.error(error);
  pictureAfterFailure(artefacts, 'e2e-left-for-later-failure.png');
} finally {
  if (!(await closedLeavingNothing(page))) failed = true;
  if (fixture && fixture.child.exitCode === null) fixture.child.kill('SIGTERM');
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
