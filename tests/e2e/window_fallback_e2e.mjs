// End-to-end: a click into a text field without a name follows its window. A recording made from the page
// captures a click into the GTK fixture's unnamed field and the typing after it; the fixture is then started
// again at its place under Pelliquart's main window, which Test brings it out from, and elsewhere on the screen
// (the window moved) with a modification mark in its title: each time Test types into the field. With the
// fixture closed, the click's recorded place lies on Pelliquart's own window: Test clicks nothing there, and the
// editor keeps the Test's outcome saying that the window is not open. Screenshots go to the artefact folder.
// Usage: node window_fallback_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>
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
  console.error('usage: window_fallback_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const WORD = 'ab';
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });
const startFixture = (x, y, title = 'Input fixture') =>
  startTextFixture(fixtureBinary, ['--at', x, y, '--title', title]);

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-window-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
const fixtures = [];
let failed = false;

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();

  // Recorded with the window at one place: a click into the field, then typing.
  await page.openNewMacroEditor('Into the field');
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  const recorded = await startFixture(300, 300);
  fixtures.push(recorded);
  await sleep(300);
  xdotool('mousemove', '--sync', ...recorded.field);
  xdotool('click', 1);
  await sleep(200);
  xdotool('type', '--delay', 60, WORD);
  await waitFor('the word in the fixture', () => (recorded.text === WORD ? true : undefined), 30000);
  await sleep(500);
  await page.clickText('Stop Recording');
  await waitFor('the recorded steps', async () => ((await page.stepSummaries()).length > 0 ? true : undefined), 30000);
  recorded.stop();
  const draft = await page.call('load_app_state');
  assert.ok(draft.ok, 'the library answers');

  // The window back at its place, and Pelliquart's main window raised over it: Test brings the fixture forward
  // and clicks and types into it, none of it into Pelliquart.
  const covered = await startFixture(300, 300);
  fixtures.push(covered);
  await sleep(300);
  xdotool('windowraise', page.windowId);
  await sleep(300);
  await page.clickText('Test');
  await waitFor('the word typed into the covered window', () => (covered.text === WORD ? true : undefined), 30000);
  await waitFor('the test to end', async () => ((await page.testing()) ? undefined : true), 30000);
  assert.match(
    await waitFor('the outcome of the test', () => page.lastTest()),
    /^Last Test: all \d+ events played \(\d+:\d\d:\d\d [AP]M\)$/,
  );
  covered.stop();
  await sleep(500);

  // The window moved and its title now marks a modified document: Test types into the field where it is now.
  const moved = await startFixture(620, 470, '*Input fixture');
  fixtures.push(moved);
  await sleep(300);
  await page.clickText('Test');
  await waitFor('the word typed into the moved window', () => (moved.text === WORD ? true : undefined), 30000);
  await waitFor('the test to end', async () => ((await page.testing()) ? undefined : true), 30000);
  const played = await waitFor('the outcome of the test', async () => {
    const text = await page.lastTest();
    return text && /^Last Test: all \d+ events played \(\d+:\d\d:\d\d [AP]M\)$/.test(text) ? text : undefined;
  }, 30000);
  moved.stop();
  await sleep(500);

  // The window closed: its place is under Pelliquart's own window, where Test clicks nothing, and the editor
  // keeps saying that the window is not open after the test. The typing after that click is not sent either,
  // and counted.
  await page.clickText('Test');
  const outcome = await waitFor('the outcome in the editor', async () => {
    const text = await page.lastTest();
    return text && text !== played ? text : undefined;
  }, 30000);
  assert.match(
    outcome,
    /^Last Test: 1 click and \d+ keys? did not play: 'Input fixture' is not open, typing not played: its click did not play \(\d+:\d\d:\d\d [AP]M\)$/,
  );
  await waitFor('the test to end', async () => ((await page.testing()) ? undefined : true), 30000);
  await page.screenshot('e2e-window-fallback.png');
  console.log(`e2e: the click followed its window; closed, the editor said: ${JSON.stringify(outcome)}`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-window-fallback-failure.png').catch(() => {});
} finally {
  for (const fixture of fixtures) fixture.stop();
  if (page && !(await closeCleanly(page.session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
