// End-to-end: the draft of a recording under way that can no longer be written is told. During a recording the
// application may no longer grow its files (a file size limit set on the running process stands in for a full
// recovery folder, without root): the main window says once, with the reason, that the unsaved steps can no
// longer be kept safe, and the notice stays; once writes succeed again it goes and the window says the steps are
// kept safe again; a kill then finds every event, those recorded while nothing could be written too. No
// temporary file is left behind.
// Usage: node draft_safety_e2e.mjs <pelliquart executable> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closedLeavingNothing, pictureAfterFailure } from '../support/flow_ending.mjs';
import { MainPage } from '../support/main_page.mjs';
import { readDraftJournal } from '../support/unsaved_draft.mjs';
import { isAlive, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, artefacts] = process.argv.slice(2);
if (!binary || !artefacts) {
  console.error('usage: draft_safety_e2e.mjs <pelliquart executable> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const UNSAFE = 'Unsaved steps can no longer be kept safe';
const SAFE_AGAIN = 'Unsaved steps are kept safe again';
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });
const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-draft-safety-'));
const env = { ...process.env, XDG_DATA_HOME: data };
const recoveryFolder = join(data, 'com.pelliquart.app', 'recovery');
const recoveryFile = join(recoveryFolder, 'unsaved-recording.json');
let page;
let failed = false;

const toastTitles = () => page.query(`return [...document.querySelectorAll('.toast .toast__title')].map((node) => node.textContent.trim());`);
const countOf = (titles, title) => titles.filter((shown) => shown === title).length;
const eventsKept = () => {
  try {
    return readDraftJournal(recoveryFile).events.length;
  } catch {
    return 0;
  }
};
// Pointer moves over the desktop beside the main window: the recording takes each.
function movePointer(count) {
  for (let index = 0; index < count; index++) xdotool('mousemove', 1500 + (index % 40) * 3, 700 + (index % 7) * 5);
}
const limitFileSize = (bytes) => execFileSync('prlimit', ['--pid', String(page.pid), `--fsize=${bytes}:`]);

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  await page.settleMiniPlayer();
  await page.openNewMacroEditor('Weekly report');
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  movePointer(30);
  await waitFor('the first events kept', () => (eventsKept() > 0 ? true : undefined), 15000);

  // No file of the application may grow past what the draft holds now.
  limitFileSize(statSync(recoveryFile).size + 16);
  const before = eventsKept();
  movePointer(60);
  await waitFor(`"${UNSAFE}"`, async () => (countOf(await toastTitles(), UNSAFE) > 0 ? true : undefined), 15000);
  const told = await page.query(`return [...document.querySelectorAll('.toast')].map((node) => node.textContent).join(' | ')`);
  assert.match(told, /File too large/, 'the notice gives the reason');
  await page.screenshot('e2e-draft-safety-unsafe.png');
  // Writes go on failing for two more periods: told once, and the notice stays.
  movePointer(30);
  await sleep(7000);
  assert.equal(countOf(await toastTitles(), UNSAFE), 1, 'told once, and still shown');
  assert.equal(eventsKept(), before, 'nothing was added to the draft meanwhile');
  assert.deepEqual(readdirSync(recoveryFolder).filter((name) => name.endsWith('.tmp')), [], 'no temporary file left');

  // Room again: the next write keeps what waited, and the window says so.
  limitFileSize('unlimited');
  movePointer(10);
  await waitFor(`"${SAFE_AGAIN}"`, async () => (countOf(await toastTitles(), SAFE_AGAIN) > 0 ? true : undefined), 15000);
  assert.equal(countOf(await toastTitles(), UNSAFE), 0, 'the notice is taken away');
  await page.screenshot('e2e-draft-safety-safe-again.png');
  assert.ok(eventsKept() >= before + 90, `the events recorded meanwhile are kept (${eventsKept()} after ${before})`);

  const pid = page.pid;
  process.kill(pid, 'SIGKILL');
  await waitFor('the kill', () => (isAlive(pid) ? undefined : true), 10000);
  await page.close().catch(() => []);
  page = undefined;
  const kept = readDraftJournal(recoveryFile);
  assert.equal(kept.record.draft.name, 'Weekly report');
  console.log(`e2e draft safety: told once, kept safe again, ${kept.events.length} events after the kill`);
} catch (error) {
  failed = true;
  console.error(error);
  pictureAfterFailure(artefacts, 'e2e-draft-safety-failure.png');
} finally {
  if (!(await closedLeavingNothing(page))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
