// End-to-end: a click recorded in a dialog that lay over its application's main window plays nothing into the
// main window once the dialog is closed. A recording made from the page captures a click in the dialog (a GTK
// fixture window of the same class, announced as a dialog) at a place over the main window's button; with the
// dialog closed and only the main window at that place, Test presses nothing there, and the editor's outcome
// names the click as not played. Screenshots go to the artefact folder.
// Usage: node closed_dialog_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MainPage } from '../support/main_page.mjs';
import { startTextFixture } from '../support/text_fixture.mjs';
import { closeCleanly, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, fixtureBinary, artefacts] = process.argv.slice(2);
if (!binary || !fixtureBinary || !artefacts) {
  console.error('usage: closed_dialog_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const run = (program, ...args) => execFileSync(program, args.map(String), { encoding: 'utf8' });
const startFixture = (x, y, title) => startTextFixture(fixtureBinary, ['--at', x, y, '--title', title]);

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-dialog-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
const fixtures = [];
let failed = false;

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();

  await page.openNewMacroEditor('In the dialog');
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  const main = await startFixture(300, 300, 'Input fixture');
  fixtures.push(main);
  // The dialog lies over the main window with an empty part of it (below its own controls) over the main
  // window's button: the click there goes to the dialog.
  const [buttonX, buttonY] = main.button;
  const dialog = await startFixture(buttonX - 300, buttonY - 130, 'Preferences');
  fixtures.push(dialog);
  run('xprop', '-id', dialog.id, '-f', '_NET_WM_WINDOW_TYPE', '32a', '-set', '_NET_WM_WINDOW_TYPE',
    '_NET_WM_WINDOW_TYPE_DIALOG');
  await sleep(500);
  run('xdotool', 'mousemove', '--sync', buttonX, buttonY);
  run('xdotool', 'click', 1);
  await sleep(800);
  await page.clickText('Stop Recording');
  await waitFor('the recorded steps', async () => ((await page.stepSummaries()).length > 0 ? true : undefined), 30000);
  assert.equal(main.clicks, 0, 'the recorded click went to the dialog, not to the main window');
  assert.equal(dialog.clicks, 0, 'the recorded click met no control of the dialog');

  // The dialog closed, the main window on top at the place: Test presses nothing in it.
  dialog.stop();
  await sleep(500);
  run('xdotool', 'windowraise', main.id);
  await sleep(300);
  await page.clickText('Test');
  const outcome = await waitFor('the outcome in the editor', async () => (await page.lastTest()) ?? undefined, 30000);
  await waitFor('the test to end', async () => ((await page.testing()) ? undefined : true), 30000);
  assert.match(outcome, /^Last Test: 1 click did not play: 'Preferences' is not open \(\d+:\d\d:\d\d [AP]M\)$/);
  await sleep(500);
  assert.equal(main.clicks, 0, 'nothing was pressed in the main window');
  await page.screenshot('e2e-closed-dialog.png');
  console.log(`e2e: the closed dialog's click played nothing; the editor said: ${JSON.stringify(outcome)}`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-closed-dialog-failure.png').catch(() => {});
} finally {
  for (const fixture of fixtures) fixture.stop();
  if (page && !(await closeCleanly(page.session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
