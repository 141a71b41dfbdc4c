// End-to-end: one running copy per user session, and a main window that the window manager's close only hides.
// A second launch while the first copy records brings the first copy's main window forward (shown, raised above
// the window that covered it, focused) and ends with status 0, leaving the recording's draft to the first copy
// alone. The window manager's close (WM_DELETE_WINDOW) hides the main window with its page as it was; the tray's
// Open Pelliquart, and another launch, show it again. A launch while the running copy quits waits for it to end
// and then runs. Screenshots go to the artefact folder.
// Usage: node single_copy_e2e.mjs <pelliquart executable> <GTK fixture> <close request helper> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MainPage } from '../support/main_page.mjs';
import { busName, trayItemId, trayMenu } from '../support/quit_ways.mjs';
import { startTextFixture, typeIntoFixture } from '../support/text_fixture.mjs';
import { isAlive, sleep, waitFor } from '../support/webdriver.mjs';
import { topLevelOf, windowsOver } from '../support/window_capture.mjs';

const [binary, fixtureBinary, closeRequest, artefacts] = process.argv.slice(2);
if (!binary || !fixtureBinary || !closeRequest || !artefacts) {
  console.error('usage: single_copy_e2e.mjs <pelliquart executable> <GTK fixture> <close request helper> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-single-copy-'));
const env = { ...process.env, XDG_DATA_HOME: data };
const recoveryFolder = join(data, 'com.pelliquart.app', 'recovery');
const logFile = join(data, 'com.pelliquart.app', 'logs', 'Pelliquart.log');
let page;
let fixture;
const launches = [];
let failed = false;

const run = (command, args) => execFileSync(command, args.map(String), { encoding: 'utf8', timeout: 10000 });
const mapState = (id) => run('xwininfo', ['-id', id]).match(/Map State:\s+(\w+)/)[1];
const focused = () => Number(run('xdotool', ['getwindowfocus']).trim());
const nameField = () => page.query(`return document.querySelector('input[placeholder="Macro name"]')?.value ?? null`);
const draftFiles = () => (existsSync(recoveryFolder) ? readdirSync(recoveryFolder).filter((name) => name.startsWith('unsaved-recording')) : []);

// The processes that run this executable.
function copies() {
  const executable = realpathSync(binary);
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === executable;
      } catch {
        return false; // gone meanwhile, or not ours to look at
      }
    })
    .map(Number);
}

// A launch as from the desktop's menu or a terminal: the executable alone, without a driver.
function launch() {
  const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const launched = { child, output: '', status: undefined };
  child.stdout.on('data', (chunk) => (launched.output += chunk));
  child.stderr.on('data', (chunk) => (launched.output += chunk));
  child.on('exit', (code, signal) => (launched.status = code ?? signal));
  launches.push(launched);
  return launched;
}
const ended = (launched) => waitFor('the launch to end', () => launched.status, 20000);

// The process that holds the application's name on the session bus.
function nameHolder() {
  try {
    const answer = run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', busName]);
    return Number(answer.match(/uint32 (\d+)/)[1]);
  } catch {
    return undefined; // nobody holds it
  }
}

function clickTrayItem(label) {
  run('gdbus', ['call', '--session', '--dest', busName, '--object-path', trayMenu, '--method', 'com.canonical.dbusmenu.Event',
    '--', trayItemId(label), "'clicked'", '<int32 0>', 'uint32 0']);
}

async function closedByWindowManager() {
  run(closeRequest, [page.windowId]);
  await waitFor('the main window hidden', () => (mapState(page.windowId) === 'IsUnMapped' ? true : undefined));
  await sleep(500); // time enough for a close that ends the process to show
  assert.ok(isAlive(page.pid), "the window manager's close leaves the application running");
}

// Shown, with the keyboard, and no longer under the fixture's window.
async function cameForward(what) {
  await waitFor(`the main window shown and focused after ${what}`, () =>
    (mapState(page.windowId) === 'IsViewable' && focused() === Number(page.windowId) ? true : undefined), 10000);
  assert.ok(!windowsOver(page.windowId).includes(topLevelOf(fixture.id)), `the main window is above the fixture after ${what}`);
}

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  // Over the main window's middle, where the main window coming forward covers it.
  fixture = await startTextFixture(fixtureBinary, ['--at', 300, 300]);

  // A recording under way, its draft on disk, the keyboard with another application.
  await page.openNewMacroEditor('Only in the first copy');
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  run('xdotool', ['windowraise', fixture.id]);
  run('xdotool', ['windowfocus', '--sync', fixture.id]);
  await typeIntoFixture(fixture, 'abc');
  await waitFor("the recording's draft", () => (draftFiles().length > 0 ? true : undefined), 15000);
  const drafts = draftFiles();
  assert.notEqual(focused(), Number(page.windowId));

  const second = launch();
  assert.equal(await ended(second), 0, `the second launch ends with status 0:\n${second.output}`);
  assert.match(second.output, /Pelliquart is already running: its main window was brought forward, and this launch ends/);
  await cameForward('a second launch');
  await page.screenshot('e2e-single-copy-second-launch.png');
  assert.deepEqual(copies(), [page.pid], 'one copy runs');
  assert.deepEqual(draftFiles(), drafts, "the second launch leaves the first copy's draft alone");
  await page.waitForText('Recording in progress...');
  const log = readFileSync(logFile, 'utf8');
  assert.match(log, /Another launch asked for the main window: bringing it forward/);
  assert.match(log, /Pelliquart is already running: its main window was brought forward/);
  await page.clickText('Stop Recording');
  await waitFor('the recorded steps', async () => ((await page.stepSummaries()).length > 0 ? true : undefined), 20000);
  const steps = await page.stepSummaries();

  // The window manager's close hides the window; the tray's Open shows the same editor with the same steps.
  run('xdotool', ['windowfocus', '--sync', fixture.id]);
  await closedByWindowManager();
  clickTrayItem('Open Pelliquart');
  await cameForward("the tray's Open Pelliquart");
  assert.equal(await nameField(), 'Only in the first copy', 'the editor is as it was');
  assert.deepEqual(await page.stepSummaries(), steps, 'the steps are as they were');
  await page.screenshot('e2e-single-copy-tray-open.png');

  // Hidden again, another launch shows it.
  await closedByWindowManager();
  const third = launch();
  assert.equal(await ended(third), 0, `the launch ends with status 0:\n${third.output}`);
  await cameForward('a launch while the window is hidden');
  assert.equal(await nameField(), 'Only in the first copy');

  // A launch while the running copy quits is not taken for a second copy: it waits for the name and runs.
  const first = page.pid;
  process.kill(first, 'SIGTERM');
  const fourth = launch();
  await waitFor('the first copy gone', () => (isAlive(first) ? undefined : true), 10000);
  const left = await page.close();
  page = undefined;
  assert.deepEqual(left, [], 'the quit left no process behind');
  await waitFor('the new launch holding the name', () => (nameHolder() === fourth.child.pid ? true : undefined), 20000);
  assert.equal(fourth.status, undefined, `the launch during the quit runs on:\n${fourth.output}`);
  assert.deepEqual(copies(), [fourth.child.pid], 'one copy runs');
  // Its windows are up, so its signal handling is too.
  await waitFor("the new copy's window", () => {
    try {
      return run('xdotool', ['search', '--onlyvisible', '--pid', fourth.child.pid]).trim() ? true : undefined;
    } catch {
      return undefined; // none yet
    }
  }, 20000);
  fourth.child.kill('SIGTERM');
  assert.equal(await ended(fourth), 0, `the new copy quits with status 0:\n${fourth.output}`);
  console.log('single copy: second launch, window manager close, tray open, launch during a quit');
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-single-copy-failure.png').catch(() => {});
} finally {
  for (const launched of launches) if (launched.status === undefined) launched.child.kill('SIGKILL');
  fixture?.stop();
  if (page) await page.close().catch((error) => console.error(error.message));
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
