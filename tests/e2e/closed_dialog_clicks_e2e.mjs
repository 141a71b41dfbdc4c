// End-to-end: clicks recorded on a dialog's button play nothing, and at once, once the dialog is closed. A
// recording made from the page captures ten clicks on the "Apply" button of a GTK fixture's "Preferences"
// dialog; with the dialog closed, Test decides from each click's window that it is not open before looking for
// the button, so the Test ends within about the macro's own length instead of waiting for a button that cannot
// show, and the editor's outcome names the ten clicks as not played. Screenshots go to the artefact folder.
// Usage: node closed_dialog_clicks_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>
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
  console.error('usage: closed_dialog_clicks_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const CLICKS = 10;
// Far more than ten clicks 150 ms apart take when no click waits for its button, far less than one search of
// the default 5 s for each.
const QUICK_MS = 15000;

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-dialog-clicks-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
let fixture;
let failed = false;

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();

  fixture = await startTextFixture(fixtureBinary, ['--dialog', '--at', 200, 300]);
  const [dialogId, applyX, applyY] = await waitFor('the dialog', () => fixture.dialog, 20000);

  await page.openNewMacroEditor('Apply ten times');
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  // Apart by more than a double click's distance, so that each press is a click of its own.
  for (let index = 0; index < CLICKS; ++index) {
    xdotool('mousemove', '--sync', applyX + (index % 2 === 0 ? -30 : 30), applyY);
    xdotool('click', 1);
    await sleep(150);
  }
  await waitFor('the clicks in the dialog', () => (fixture.dialogClicks === CLICKS ? true : undefined), 20000);
  await sleep(500);
  await page.clickText('Stop Recording');
  await waitFor('the recorded steps', async () => ((await page.stepSummaries()).length > 0 ? true : undefined), 30000);
  const steps = await page.stepSummaries();
  assert.equal(steps.filter((step) => step.includes('Apply')).length, CLICKS, `the steps: ${JSON.stringify(steps)}`);

  // The dialog closed: its clicks have nowhere to go.
  xdotool('windowunmap', '--sync', dialogId);
  await sleep(500);
  const started = Date.now();
  await page.clickText('Test');
  const outcome = await waitFor('the outcome in the editor', async () => (await page.lastTest()) ?? undefined, 60000);
  const took = Date.now() - started;
  await waitFor('the test to end', async () => ((await page.testing()) ? undefined : true), 30000);
  await page.screenshot('e2e-closed-dialog-clicks.png');
  assert.match(outcome, new RegExp(`^Last Test: ${CLICKS} clicks did not play: 'Preferences' is not open \\(\\d+:\\d\\d:\\d\\d [AP]M\\)$`));
  assert.ok(took < QUICK_MS, `the Test took ${took} ms`);
  await sleep(300);
  assert.equal(fixture.dialogClicks, CLICKS, 'nothing more was pressed on the closed dialog');
  assert.equal(fixture.clicks, 0, 'nothing was pressed in the main window');
  console.log(`e2e: ${CLICKS} clicks into the closed dialog played nothing in ${took} ms; the editor said: ${JSON.stringify(outcome)}`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-closed-dialog-clicks-failure.png').catch(() => {});
} finally {
  fixture?.stop();
  if (page && !(await closeCleanly(page.session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
