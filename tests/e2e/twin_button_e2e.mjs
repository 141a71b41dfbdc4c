// End-to-end: a click recorded on a dialog's button whose twin of the same name sits in the application's main
// window presses nothing once the dialog is closed. A recording made from the page captures a click on the
// button of a "Preferences" dialog (a GTK fixture window of the same application, announced as a dialog) beside
// a main window that has the same button; with the dialog closed, Test presses nothing in the main window
// (wrong target: the twin the element's name would find there), and the editor's outcome names the dialog as
// not open. Screenshots go to the artefact folder.
// Usage: node twin_button_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>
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
  console.error('usage: twin_button_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const run = (program, ...args) => execFileSync(program, args.map(String), { encoding: 'utf8' });
const startFixture = (x, y, title) => startTextFixture(fixtureBinary, ['--at', x, y, '--title', title]);

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-twin-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
const fixtures = [];
let failed = false;

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();

  await page.openNewMacroEditor('Apply in the dialog');
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  const main = await startFixture(300, 300, 'Input fixture');
  fixtures.push(main);
  const dialog = await startFixture(900, 300, 'Preferences');
  fixtures.push(dialog);
  run('xprop', '-id', dialog.id, '-f', '_NET_WM_WINDOW_TYPE', '32a', '-set', '_NET_WM_WINDOW_TYPE',
    '_NET_WM_WINDOW_TYPE_DIALOG');
  await sleep(500);
  const [buttonX, buttonY] = dialog.button;
  run('xdotool', 'mousemove', '--sync', buttonX, buttonY);
  // Held long enough for the element under it to be read while the dialog shows.
  run('xdotool', 'mousedown', 1);
  await sleep(80);
  run('xdotool', 'mouseup', 1);
  await waitFor('the dialog to count its click', async () => (dialog.clicks === 1 ? true : undefined), 10000);
  await sleep(500);
  await page.clickText('Stop Recording');
  const steps = await waitFor('the recorded steps', async () => {
    const summaries = await page.stepSummaries();
    return summaries.length > 0 ? summaries : undefined;
  }, 30000);
  assert.ok(steps.some((step) => /^Click '.+' button$/.test(step)), `the click is named after its button: ${steps}`);
  assert.equal(main.clicks, 0, 'the recorded click went to the dialog');

  // The dialog closed, the main window with its same-named button still shown: Test presses nothing.
  dialog.stop();
  await sleep(500);
  await page.clickText('Test');
  const outcome = await waitFor('the outcome in the editor', async () => (await page.lastTest()) ?? undefined, 30000);
  await waitFor('the test to end', async () => ((await page.testing()) ? undefined : true), 30000);
  assert.match(outcome, /^Last Test: 1 click did not play: 'Preferences' is not open \(\d+:\d\d:\d\d [AP]M\)$/);
  await sleep(500);
  assert.equal(main.clicks, 0, "the main window's twin was not pressed");
  await page.screenshot('e2e-twin-button.png');
  console.log(`e2e: the closed dialog's button pressed nothing; the editor said: ${JSON.stringify(outcome)}`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-twin-button-failure.png').catch(() => {});
} finally {
  for (const fixture of fixtures) fixture.stop();
  if (page && !(await closeCleanly(page.session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
