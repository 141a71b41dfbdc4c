// End-to-end: a recording that clicks a window titled in Latin-1 (its WM_NAME a STRING, no _NET_WM_NAME, as
// older toolkits title windows) is kept whole: Stop Recording brings its steps into the editor, Save stores the
// window's title as "Café menu", and after the application is started again the macro loads with it and its
// editor shows the steps. Screenshots go to the artefact folder.
// Usage: node latin1_title_e2e.mjs <pelliquart executable> <titled window> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { closedLeavingNothing, pictureAfterFailure } from '../support/flow_ending.mjs';
import { MainPage } from '../support/main_page.mjs';
import { closeCleanly, waitFor } from '../support/webdriver.mjs';

const [binary, titledWindow, artefacts] = process.argv.slice(2);
if (!binary || !titledWindow || !artefacts) {
  console.error('usage: latin1_title_e2e.mjs <pelliquart executable> <titled window> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const title = 'Café menu';
const macroName = 'Latin-1 title';
const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-latin1-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
let window;
let failed = false;

// The window and the presses it counts, as its standard output tells them.
async function startTitledWindow() {
  const child = spawn(titledWindow, ['--wm-name', 'Caf\\xe9 menu', '--rect', 900, 700, 240, 160].map(String), {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const started = { child, clicks: 0 };
  createInterface({ input: child.stdout }).on('line', (line) => {
    const [kind, ...rest] = line.split(' ');
    if (kind === 'ready') started.centre = rest.slice(1).map(Number);
    if (kind === 'clicks') started.clicks = Number(rest[0]);
  });
  await waitFor('the titled window', () => started.centre, 20000);
  return started;
}

const storedMacro = async () => (await page.call('load_app_state')).ok.macros.find((macro) => macro.name === macroName);
const windowTitles = (macro) => (macro.rawEvents ?? []).filter((event) => event.window).map((event) => event.window.title);

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  window = await startTitledWindow();

  await page.openNewMacroEditor(macroName);
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  execFileSync('xdotool', ['mousemove', '--sync', ...window.centre.map(String)]);
  execFileSync('xdotool', ['click', '1']);
  await waitFor('the click in the titled window', () => (window.clicks === 1 ? true : undefined));
  await page.clickText('Stop Recording');
  const steps = await waitFor('the recorded steps in the editor', async () => {
    const summaries = await page.stepSummaries();
    return summaries.some((summary) => summary.includes('click')) ? summaries : undefined;
  }, 20000);
  console.log(`steps: ${JSON.stringify(steps)}`);
  await page.screenshot('e2e-latin1-title-steps.png');

  await page.clickText('Save');
  const saved = await waitFor('the macro stored', storedMacro);
  assert.ok(windowTitles(saved).includes(title), `the stored window titles ${JSON.stringify(windowTitles(saved))}`);

  assert.ok(await closeCleanly(page.session), 'the application ends without leaving processes');
  page = await MainPage.open(env, binary, artefacts);
  await page.settleMiniPlayer();
  const loaded = await waitFor('the macro after a restart', storedMacro, 20000);
  assert.ok(windowTitles(loaded).includes(title), 'the title loads as it was stored');
  await page.click('.sidebar-nav-item[data-nav="macros"]');
  await page.click(`[aria-label=${JSON.stringify(`Edit ${macroName}`)}]`);
  await page.waitForText('Edit macro');
  assert.deepEqual(await page.stepSummaries(), steps, 'the editor shows the steps that were saved');
  await page.screenshot('e2e-latin1-title-loaded.png');
  console.log('e2e Latin-1 title: recorded, saved and loaded after a restart with its title "Café menu"');
} catch (error) {
  failed = true;
  console.error(error);
  pictureAfterFailure(artefacts, 'e2e-latin1-title-failure.png');
} finally {
  if (!(await closedLeavingNothing(page))) failed = true;
  if (window && window.child.exitCode === null) window.child.kill('SIGTERM');
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
