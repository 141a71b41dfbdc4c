// End-to-end: recorded steps that no save has kept survive a quit, and the quit question waits for the user.
// With such steps in the editor, the menu's Quit asks "Quit and discard recorded steps?": "Keep steps" leaves the
// application and the steps as they were; the tray's Quit asks again and "Quit" ends the process without keeping
// anything. During a first recording the tray's Quit asks "Quit and discard the recording?"; the stop key or the
// tray's Stop Recording then turns it into "Quit and discard recorded steps?", which still waits. Ctrl+Q with
// only a typed name asks "Quit and discard changes?", and the pages' context menu offers no Reload. A SIGTERM
// cannot ask: the process ends and the next start offers "Restore unsaved recording?", which reopens the editor
// with the steps; once they are discarded the start after that offers nothing. Screenshots go to the artefact
// folder.
// Usage: node quit_steps_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closedLeavingNothing, pictureAfterFailure } from '../support/flow_ending.mjs';
import { MainPage } from '../support/main_page.mjs';
import { startTextFixture, typeIntoFixture } from '../support/text_fixture.mjs';
import { clickTrayItem, quitWays } from '../support/quit_ways.mjs';
import { isAlive, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, fixtureBinary, artefacts] = process.argv.slice(2);
if (!binary || !fixtureBinary || !artefacts) {
  console.error('usage: quit_steps_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

// The fixture below the main window, where neither it nor the mini player (which stays above) covers the field.
async function startFixture() {
  const fixture = await startTextFixture(fixtureBinary);
  const origin = () => {
    const info = xdotool('getwindowgeometry', fixture.id);
    return info.match(/Position: (-?\d+),(-?\d+)/).slice(1).map(Number);
  };
  const [oldX, oldY] = origin();
  xdotool('windowmove', '--sync', fixture.id, 40, 910);
  const [newX, newY] = origin();
  fixture.field = [fixture.field[0] + newX - oldX, fixture.field[1] + newY - oldY];
  return fixture;
}

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-quit-steps-'));
const env = { ...process.env, XDG_DATA_HOME: data };
const recoveryFile = join(data, 'com.pelliquart.app', 'recovery', 'unsaved-recording.json');
let page;
let fixture;
let failed = false;

const dialogTitles = () => page.query(`return [...document.querySelectorAll('[role="dialog"] h2')].map((h) => h.textContent.trim());`);
const stepSummaries = () => page.query(`return [...document.querySelectorAll('.step-row__summary')].map((node) => node.textContent);`);

const waitForDialog = (title, limitMs = 20000) =>
  waitFor(`"${title}"`, async () => ((await dialogTitles()).includes(title) ? true : undefined), limitMs);
const waitForNoDialog = (title) => waitFor(`"${title}" closed`, async () => ((await dialogTitles()).includes(title) ? undefined : true));
const waitForSteps = (text) =>
  waitFor('the recorded steps', async () => ((await stepSummaries()).some((step) => step.includes(text)) ? true : undefined), 20000);
const nameField = () => page.query(`return document.querySelector('input[placeholder="Macro name"]')?.value ?? null`);

// A first recording under way in a new editor, with text typed into the fixture.
async function startRecording(name, text) {
  await page.openNewMacroEditor(name);
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  // Without a window manager a click does not move the keyboard focus: the fixture takes it as a user's would.
  xdotool('windowfocus', '--sync', fixture.id);
  await typeIntoFixture(fixture, text);
  await page.focusWindow();
}

// An editor holding steps typed into the fixture, not saved.
async function recordUnsavedSteps(name, text) {
  await startRecording(name, text);
  await page.clickText('Stop Recording');
  await waitForSteps(text);
}

// "Quit" pressed from a script that returns first: the process ends before a driver's click could answer.
async function answerQuit() {
  const pid = page.pid;
  await page.query(`const quit = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === 'Quit');
    setTimeout(() => quit.click(), 100);
    return null;`);
  await waitFor('the exit after "Quit"', () => (isAlive(pid) ? undefined : true), 10000);
  assert.deepEqual(await page.close(), [], 'the quit left no process behind');
  page = undefined;
  assert.ok(!existsSync(recoveryFile), '"Quit" keeps no recovery file');
}

async function startAgain() {
  page = await MainPage.open(env, binary, artefacts);
  await page.settleMiniPlayer();
  await sleep(1000);
  assert.deepEqual(await dialogTitles(), [], 'nothing is offered after "Quit"');
}

// The application's windows on screen: a context menu is one of them while it is open.
const shownWindows = () => {
  try {
    return xdotool('search', '--onlyvisible', '--pid', page.pid).split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

// A right click on the element: how many windows it opened (the menu, if any, is closed again).
async function rightClick(selector, shot) {
  const before = new Set(shownWindows());
  const [x, y] = await page.centreOnScreen(selector);
  xdotool('mousemove', '--sync', x, y);
  xdotool('click', 3);
  await sleep(800);
  execFileSync('import', ['-window', 'root', join(artefacts, shot)]);
  const opened = shownWindows().filter((id) => !before.has(id));
  xdotool('key', 'Escape');
  await sleep(300);
  return opened.length;
}

// A stop while the tray's quit question about a recording is open: the question then names the steps and still
// waits, past the time the page has to answer.
async function stopAtTheQuitQuestion(stop, shot) {
  (await quitWays.tray(page.pid))();
  await waitForDialog('Quit and discard the recording?');
  await page.waitForText('Recording in progress...');
  await stop();
  await waitForDialog('Quit and discard recorded steps?');
  // A stop by the stop key may ask first whether to keep its own step.
  if ((await dialogTitles()).includes('Stop shortcut detected')) await page.clickText('Remove from macro');
  await sleep(2500);
  assert.ok(isAlive(page.pid), 'the question keeps the application after the stop');
  assert.ok((await dialogTitles()).includes('Quit and discard recorded steps?'), 'the question stays open');
  await page.screenshot(shot);
}

async function quitAndWait(how) {
  const fire = await quitWays[how](page.pid);
  fire();
  await waitFor(`the exit after the ${how} quit`, () => (isAlive(page.pid) ? undefined : true), 10000);
  const left = await page.close();
  page = undefined;
  assert.deepEqual(left, [], `the ${how} quit left no process behind`);
}

try {
  fixture = await startFixture();
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();

  // No Reload anywhere: no menu beside the page, the editing menu in a text field.
  await page.click('.sidebar-nav-item[data-nav="macros"]');
  await page.waitForText('Add Macro');
  assert.equal(await rightClick('.macros-view__title', 'e2e-quit-steps-menu-page.png'), 0, 'no context menu beside the page');
  await page.openNewMacroEditor('Typed only');
  assert.ok((await rightClick('input[placeholder="Macro name"]', 'e2e-quit-steps-menu-field.png')) > 0, 'a text field has its menu');
  assert.equal(await nameField(), 'Typed only', 'the menu changed nothing');

  // Ctrl+Q with only a typed name asks, as Escape does.
  await page.focusWindow();
  xdotool('key', '--clearmodifiers', 'ctrl+q');
  await waitForDialog('Quit and discard changes?');
  await page.screenshot('e2e-quit-steps-changes-question.png');
  await sleep(2500);
  assert.ok(isAlive(page.pid), 'the question keeps the application');
  await page.clickText('Keep editing');
  await waitForNoDialog('Quit and discard changes?');
  assert.equal(await nameField(), 'Typed only', 'Keep editing keeps the name');
  await page.clickText('Cancel');
  await page.clickText('Discard');
  await waitForNoDialog('Discard changes?');

  // The stop key while the question about a recording is open: still asked; Keep steps, then Save.
  await startRecording('Stopped by key', 'key');
  await stopAtTheQuitQuestion(() => {
    xdotool('windowfocus', '--sync', page.windowId);
    xdotool('key', '--clearmodifiers', 'ctrl+Escape');
  }, 'e2e-quit-steps-stop-key-question.png');
  await page.clickText('Keep steps');
  await waitForNoDialog('Quit and discard recorded steps?');
  await waitForSteps('key');
  await page.clickText('Save');
  await waitFor('the editor closed', async () => ((await page.query(`return !!document.querySelector('.macro-editor')`)) ? undefined : true));
  await page.waitForText('Stopped by key');

  await recordUnsavedSteps('Unsaved invoice', 'abc');

  // The menu's Quit asks; "Keep steps" keeps the application and the steps.
  (await quitWays.menu(page.pid))();
  await waitForDialog('Quit and discard recorded steps?');
  await page.screenshot('e2e-quit-steps-question.png');
  await page.clickText('Keep steps');
  await waitForNoDialog('Quit and discard recorded steps?');
  await sleep(2500); // past the time the page has to answer: the answer it gave keeps the application
  assert.ok(isAlive(page.pid), '"Keep steps" keeps the application');
  assert.ok((await stepSummaries()).some((step) => step.includes('abc')), '"Keep steps" keeps the steps');

  // The tray's Quit asks again; "Quit" ends the process and keeps nothing for the next start.
  (await quitWays.tray(page.pid))();
  await waitFor('the quit question again', async () => ((await dialogTitles()).includes('Quit and discard recorded steps?') ? true : undefined));
  await answerQuit();
  await startAgain();

  // The tray's Stop Recording while the question about a recording is open: still asked; "Quit" lets them go.
  await startRecording('Stopped from the tray', 'tray');
  await stopAtTheQuitQuestion(async () => {
    // A panel's user clicks the tray icon first, and the tray's stop leaves that last click out: here a click on
    // the fixture's button stands for it.
    xdotool('mousemove', '--sync', ...fixture.button);
    xdotool('click', 1);
    await sleep(300);
    clickTrayItem('Stop Recording');
  }, 'e2e-quit-steps-tray-stop-question.png');
  await waitForSteps('tray');
  await answerQuit();
  await startAgain();
  await page.click('.sidebar-nav-item[data-nav="macros"]');
  await page.waitForText('Stopped by key');
  assert.ok(!(await page.query('return document.body.innerText')).includes('Stopped from the tray'), 'the steps let go are gone');

  // A SIGTERM cannot ask: the steps are put aside.
  await recordUnsavedSteps('Put aside', 'xyz');
  await quitAndWait('sigterm');
  assert.ok(existsSync(recoveryFile), 'SIGTERM keeps the steps as a recovery file');

  // The next start offers them once; Restore reopens the editor with them, still unsaved.
  page = await MainPage.open(env, binary, artefacts);
  await waitFor('the restore offer', async () => ((await dialogTitles()).includes('Restore unsaved recording?') ? true : undefined), 20000);
  await page.screenshot('e2e-quit-steps-restore-offer.png');
  assert.ok(existsSync(recoveryFile), 'the offered file stays until the user answers');
  await page.clickText('Restore');
  await waitForSteps('xyz');
  assert.equal(await page.query(`return document.querySelector('input[placeholder="Macro name"]').value`), 'Put aside');
  await page.screenshot('e2e-quit-steps-restored.png');
  // The editor is then left with Cancel and "Discard": the next start offers nothing.
  await page.clickText('Cancel');
  await page.clickText('Discard');
  await waitFor('the editor closed', async () => ((await page.query(`return !!document.querySelector('.macro-editor')`)) ? undefined : true));
  await quitAndWait('sigterm');
  assert.ok(!existsSync(recoveryFile), 'discarded steps are not put aside');
  page = await MainPage.open(env, binary, artefacts);
  await page.settleMiniPlayer();
  await sleep(1000);
  assert.deepEqual(await dialogTitles(), [], 'offered once');
  console.log('e2e quit with unsaved steps: asked by the menu, the tray and Ctrl+Q, still asked after a stop, put aside by SIGTERM, restored once');
} catch (error) {
  failed = true;
  console.error(error);
  pictureAfterFailure(artefacts, 'e2e-quit-steps-failure.png');
} finally {
  if (!(await closedLeavingNothing(page))) failed = true;
  if (fixture && fixture.child.exitCode === null) fixture.child.kill('SIGTERM');
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
