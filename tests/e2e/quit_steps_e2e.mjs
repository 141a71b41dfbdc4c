// End-to-end: recorded steps that no save has kept survive a quit. With such steps in the editor, the menu's
// Quit asks "Quit and discard recorded steps?": "Keep steps" leaves the application and the steps as they were;
// the tray's Quit asks again and "Quit" ends the process without keeping anything. A SIGTERM cannot ask: the
// process ends and the next start offers "Restore unsaved recording?", which reopens the editor with the steps;
// once they are discarded the start after that offers nothing. Screenshots go to the artefact folder.
// Usage: node quit_steps_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MainPage } from '../support/main_page.mjs';
import { startTextFixture, typeIntoFixture } from '../support/text_fixture.mjs';
import { quitWays } from '../support/quit_ways.mjs';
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

// An editor holding steps typed into the fixture, not saved.
async function recordUnsavedSteps(name, text) {
  await page.openNewMacroEditor(name);
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  // Without a window manager a click does not move the keyboard focus: the fixture takes it as a user's would.
  xdotool('windowfocus', '--sync', fixture.id);
  await typeIntoFixture(fixture, text);
  await page.focusWindow();
  await page.clickText('Stop Recording');
  await waitFor('the recorded steps', async () => ((await stepSummaries()).some((step) => step.includes(text)) ? true : undefined), 20000);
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
  await recordUnsavedSteps('Unsaved invoice', 'abc');

  // The menu's Quit asks; "Keep steps" keeps the application and the steps.
  (await quitWays.menu(page.pid))();
  await waitFor('the quit question', async () => ((await dialogTitles()).includes('Quit and discard recorded steps?') ? true : undefined));
  await page.screenshot('e2e-quit-steps-question.png');
  await page.clickText('Keep steps');
  await waitFor('the question closed', async () => ((await dialogTitles()).includes('Quit and discard recorded steps?') ? undefined : true));
  await sleep(2500); // past the time the page has to answer: the answer it gave keeps the application
  assert.ok(isAlive(page.pid), '"Keep steps" keeps the application');
  assert.ok((await stepSummaries()).some((step) => step.includes('abc')), '"Keep steps" keeps the steps');

  // The tray's Quit asks again; "Quit" ends the process and keeps nothing for the next start.
  (await quitWays.tray(page.pid))();
  await waitFor('the quit question again', async () => ((await dialogTitles()).includes('Quit and discard recorded steps?') ? true : undefined));
  const pid = page.pid;
  // Pressed from a script that returns first: the process ends before a driver's click could answer.
  await page.query(`const quit = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === 'Quit');
    setTimeout(() => quit.click(), 0);
    return null;`);
  await waitFor('the exit after "Quit"', () => (isAlive(pid) ? undefined : true), 10000);
  assert.deepEqual(await page.close(), [], 'the quit left no process behind');
  page = undefined;
  assert.ok(!existsSync(recoveryFile), '"Quit" keeps no recovery file');

  // A SIGTERM cannot ask: the steps are put aside.
  page = await MainPage.open(env, binary, artefacts);
  await page.settleMiniPlayer();
  assert.deepEqual(await dialogTitles(), [], 'nothing is offered after "Quit"');
  await recordUnsavedSteps('Put aside', 'xyz');
  await quitAndWait('sigterm');
  assert.ok(existsSync(recoveryFile), 'SIGTERM keeps the steps as a recovery file');

  // The next start offers them once; Restore reopens the editor with them, still unsaved.
  page = await MainPage.open(env, binary, artefacts);
  await waitFor('the restore offer', async () => ((await dialogTitles()).includes('Restore unsaved recording?') ? true : undefined), 20000);
  await page.screenshot('e2e-quit-steps-restore-offer.png');
  assert.ok(existsSync(recoveryFile), 'the offered file stays until the user answers');
  await page.clickText('Restore');
  await waitFor('the restored steps', async () => ((await stepSummaries()).some((step) => step.includes('xyz')) ? true : undefined));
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
  console.log('e2e quit with unsaved steps: asked by the menu and the tray, put aside by SIGTERM, restored once');
} catch (error) {
  failed = true;
  console.error(error);
  try {
    execFileSync('import', ['-window', 'root', join(artefacts, 'e2e-quit-steps-failure.png')]);
  } catch {
    // no picture
  }
} finally {
  if (page) {
    const left = await page.close().catch(() => []);
    if (left.length > 0) failed = true;
  }
  if (fixture && fixture.child.exitCode === null) fixture.child.kill('SIGTERM');
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
