// End-to-end: a quit that the user takes back leaves nothing of its own behind. During a recording the tray's
// Quit (after the clicks on a menu that stand for those on the tray's icon and its menu) and Control+Q in the
// main window both ask, and after "Keep recording" and the stop the steps hold what was typed into the
// fixture, but no click of the menu and no Control+Q. A quit call that GTK refuses (a parameter given to the
// action) holds no input: a playback after it plays. A page reloaded while it asks about the quit holds no
// input either, and the application stays. Screenshots go to the artefact folder.
// Usage: node quit_own_input_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closedLeavingNothing, pictureAfterFailure } from '../support/flow_ending.mjs';
import { MainPage } from '../support/main_page.mjs';
import { startTextFixture, typeIntoFixture } from '../support/text_fixture.mjs';
import { quitWays } from '../support/quit_ways.mjs';
import { isAlive, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, fixtureBinary, artefacts] = process.argv.slice(2);
if (!binary || !fixtureBinary || !artefacts) {
  console.error('usage: quit_own_input_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-quit-own-input-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
let fixture;
let failed = false;

const question = 'Quit and discard the recording?';
const dialogTitles = () => page.query(`return [...document.querySelectorAll('[role="dialog"] h2')].map((h) => h.textContent.trim());`);
const waitForDialog = (title) => waitFor(`"${title}"`, async () => ((await dialogTitles()).includes(title) ? true : undefined), 20000);
const waitForNoDialog = (title) => waitFor(`"${title}" closed`, async () => ((await dialogTitles()).includes(title) ? undefined : true));

// The fixture below the main window, where neither it nor the mini player (which stays above) covers the field.
async function startFixture() {
  const started = await startTextFixture(fixtureBinary, ['--menu']);
  const origin = () => xdotool('getwindowgeometry', started.id).match(/Position: (-?\d+),(-?\d+)/).slice(1).map(Number);
  const [oldX, oldY] = origin();
  xdotool('windowmove', '--sync', started.id, 40, 910);
  const [newX, newY] = origin();
  started.field = [started.field[0] + newX - oldX, started.field[1] + newY - oldY];
  started.menu = [started.menu[0] + newX - oldX, started.menu[1] + newY - oldY];
  return started;
}

// Four pointer moves on the bare screen below the main window: a playback that holds no input plays them all.
const moves = () => [0, 1, 2, 3].map((index) => ({ time: index * 0.05, type: 5, x: 600 + index * 10, y: 1000 }));
async function playsAll(how) {
  const played = await page.call('play_macro', { events: moves() });
  assert.ok(played.ok, `${how}: the playback answered ${JSON.stringify(played)}`);
}

try {
  fixture = await startFixture();
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();

  await page.openNewMacroEditor('Own quit');
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  xdotool('windowfocus', '--sync', fixture.id);
  await typeIntoFixture(fixture, 'abc');

  // The tray's Quit as a panel sends it once its menu's item is clicked. With no panel here, the fixture's Edit
  // menu stands for the tray's: a click opens it, a click on its item closes it.
  const tray = await quitWays.tray(page.pid);
  xdotool('mousemove', '--sync', ...fixture.menu);
  xdotool('click', 1);
  const item = await waitFor('the menu open', () => fixture.item);
  xdotool('mousemove', '--sync', ...item);
  xdotool('click', 1);
  await waitFor('the menu item chosen', () => fixture.activated);
  tray();
  await waitForDialog(question);
  await page.screenshot('e2e-quit-own-input-tray-question.png');
  await page.clickText('Keep recording');
  await waitForNoDialog(question);

  // Control+Q in the main window asks too, and is taken back.
  page.focusWindow();
  xdotool('key', '--clearmodifiers', 'ctrl+q');
  await waitForDialog(question);
  await page.clickText('Keep recording');
  await waitForNoDialog(question);

  xdotool('windowfocus', '--sync', fixture.id);
  await typeIntoFixture(fixture, 'xyz');
  page.focusWindow();
  await page.clickText('Stop Recording');
  const steps = await waitFor('the recorded steps', async () => {
    const summaries = await page.stepSummaries();
    return summaries.some((step) => step.includes('xyz')) ? summaries : undefined;
  }, 20000);
  await page.screenshot('e2e-quit-own-input-steps.png');
  console.log(`steps: ${JSON.stringify(steps)}`);
  assert.ok(steps.some((step) => step.includes('abc')), 'the typing before the quit stays');
  assert.ok(!steps.some((step) => /Ctrl \+ Q/i.test(step)), 'no Control+Q step');
  // The pointer's way there stays, as before any click of the user's.
  assert.ok(!steps.some((step) => /click/i.test(step) && /Edit|Paste|menu/i.test(step)), 'no click of the menu');
  assert.equal(steps.filter((step) => /click/i.test(step)).length, 2, 'the two clicks into the field stay');

  // A quit call that GTK refuses holds nothing: the playback after it plays.
  try {
    execFileSync('gdbus', ['call', '--session', '--dest', 'com.pelliquart.app', '--object-path', '/com/pelliquart/app',
      '--method', 'org.gtk.Actions.Activate', 'quit', '[<int32 1>]', '{}'], { stdio: 'ignore', timeout: 5000 });
  } catch {
    // GTK answers the call with an error, or not at all
  }
  await sleep(500);
  assert.ok(isAlive(page.pid), 'the refused call quits nothing');
  assert.ok(!(await dialogTitles()).some((title) => title.startsWith('Quit')), 'the refused call asks nothing');
  await playsAll('after a refused quit call');

  // The page reloaded while it asks: the question is gone, the application stays, and input goes on.
  (await quitWays.menu(page.pid))();
  await waitForDialog('Quit and discard recorded steps?');
  await page.reload();
  await sleep(2500); // past the time the page has to say that it asks
  assert.ok(isAlive(page.pid), 'the reload quits nothing');
  await playsAll('after the page that asked was reloaded');
  await page.screenshot('e2e-quit-own-input-after-reload.png');
  console.log('e2e own quit input not recorded; refused quit call and reloaded question hold no input');
} catch (error) {
  failed = true;
  console.error(error);
  pictureAfterFailure(artefacts, 'e2e-quit-own-input-failure.png');
} finally {
  if (!(await closedLeavingNothing(page))) failed = true;
  if (fixture && fixture.child.exitCode === null) fixture.child.kill('SIGTERM');
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
