// End-to-end: what the main page tells, and where a double-click lands, on the real application. A draft that
// cannot be read is told of in a notice that stays past the time other notices close, and its Open folder shows
// the recovery folder in the file manager (here a stand-in for the desktop's opener, since the test session has
// no file manager on its bus). A real double-click on a card while no card is chosen switches that card, not the
// one the first click's details panel would push under the pointer. The schedule editor refuses a year typed
// into its time field. A tray Quit during a recording, after a run has completed, shows no "Run stopped".
// Usage: node page_notices_e2e.mjs <pelliquart executable> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closedLeavingNothing, pictureAfterFailure } from '../support/flow_ending.mjs';
import { MainPage } from '../support/main_page.mjs';
import { clickTrayItem } from '../support/quit_ways.mjs';
import { sleep, waitFor } from '../support/webdriver.mjs';

const [binary, artefacts] = process.argv.slice(2);
if (!binary || !artefacts) {
  console.error('usage: page_notices_e2e.mjs <pelliquart executable> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-page-notices-'));
// The opener the application falls back to when no file manager answers on the bus: it notes what it was asked.
const bin = join(data, 'bin');
const opened = join(data, 'opened.txt');
mkdirSync(bin);
writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
chmodSync(join(bin, 'xdg-open'), 0o755);
const env = { ...process.env, XDG_DATA_HOME: data, PATH: `${bin}:${process.env.PATH}` };
const recoveryFolder = join(data, 'com.pelliquart.app', 'recovery');
let page;
let failed = false;

const dialogTitles = () => page.query(`return [...document.querySelectorAll('[role="dialog"] h2')].map((h) => h.textContent.trim());`);
const waitForDialog = (title) => waitFor(`"${title}"`, async () => ((await dialogTitles()).includes(title) ? true : undefined), 20000);

// Every toast title the page shows from now on, collected as it appears so that none is missed between looks,
// and every event the page receives.
async function collectToasts() {
  await page.query(`
    window.__e2eEvents = [];
    const receive = window.__pelliquartReceiveEvent;
    window.__pelliquartReceiveEvent = (name, payload) => {
      window.__e2eEvents.push(name);
      return receive && receive(name, payload);
    };
    window.__e2eToasts = [];
    new MutationObserver(() => {
      for (const title of document.querySelectorAll('.toast__title')) {
        if (!title.__seen) { title.__seen = true; window.__e2eToasts.push(title.textContent); }
      }
    }).observe(document.body, { childList: true, subtree: true });
    return null;`);
}

async function doubleClickOnScreen(selector) {
  const [x, y] = await page.centreOnScreen(selector);
  xdotool('mousemove', '--sync', x, y);
  // Two presses as a hand makes them: well within the double-click time, at one place.
  xdotool('click', '--repeat', 2, '--delay', 120, 1);
}

const macro = (id, order) => ({
  id, name: `Card ${order + 1}`, colorId: 'peach', colorHex: '#FF825F', iconId: 'bell', active: true, order,
  rawEvents: [{ time: 0, type: 5, x: 5, y: 5 }],
});
const settings = {
  runDuration: '00:00:00', interactionInterval: '00:00:00', randomInteractions: false, notificationsEnabled: true,
  countdownSecs: 0, lastRunTimestamp: null, nextRunTimestamp: null,
};

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  // Enough cards for several rows: a panel that pushed them down would put another card under the pointer.
  await page.call('save_app_state', { state: { macros: Array.from({ length: 15 }, (_, index) => macro(`m${index}`, index)), settings, window: null } });
  await page.close();

  // A draft that cannot be read: told of in a notice that outlasts the others' four seconds.
  mkdirSync(recoveryFolder, { recursive: true });
  writeFileSync(join(recoveryFolder, 'unsaved-recording.json'), '{"mode":"add","draft":{"id":"d1","na');
  page = await MainPage.open(env, binary, artefacts);
  await page.settleMiniPlayer();
  await page.waitForText('Steps from an earlier session could not be restored');
  await sleep(6000);
  assert.ok((await page.query('return document.body.innerText')).includes('Steps from an earlier session could not be restored'), 'the notice stays');
  await page.screenshot('e2e-page-notices-unreadable.png');
  await page.clickText('Open folder');
  await waitFor('the folder opened', () => (existsSync(opened) ? true : undefined), 15000);
  assert.deepEqual(readFileSync(opened, 'utf8').trim().split('\n'), [recoveryFolder], 'the recovery folder, nothing else');
  await page.click('.toast--warning .toast__close');
  await waitFor('the notice closed', async () => ((await page.query(`return !!document.querySelector('.toast--warning')`)) ? undefined : true));

  // A double-click on a card while no card is chosen switches that card.
  await page.click('.sidebar-nav-item[data-nav="macros"]');
  await page.waitForText('Card 15');
  await page.screenshot('e2e-page-notices-cards.png');
  page.focusWindow();
  await doubleClickOnScreen('.macro-card[data-macro-id="m1"] .macro-card__icon');
  const inactive = () => page.query(`return [...document.querySelectorAll('.macro-card--inactive')].map((card) => card.dataset.macroId);`);
  await waitFor('a card switched off', async () => ((await inactive()).length > 0 ? true : undefined));
  await sleep(500);
  await page.screenshot('e2e-page-notices-double-click.png');
  assert.deepEqual(await inactive(), ['m1'], 'the double-clicked card, and only it');
  assert.equal(await page.query(`return document.querySelector('.macro-details')?.getAttribute('aria-label')`), 'Card 2 details');
  const stored = await page.call('load_app_state');
  assert.deepEqual(stored.ok.macros.filter((item) => !item.active).map((item) => item.id), ['m1']);

  // The schedule editor's time field, typed into with real keys: a year is refused where it was typed, and the
  // macro switched off above is marked in its list.
  await page.click('.sidebar-nav-item[data-nav="schedule"]');
  await page.clickText('Schedule a Run');
  await page.waitForText('Select Macros');
  await page.fillField('.schedule-editor input[name="title"]', 'Morning');
  await page.query(`[...document.querySelectorAll('.schedule-macro__pick')].find((b) => b.textContent.startsWith('Card 1')).click(); return null;`);
  await page.click('.schedule-editor input[name="time"]');
  page.focusWindow();
  xdotool('key', '--clearmodifiers', 'ctrl+a');
  xdotool('type', '--delay', '40', '2028');
  xdotool('key', 'Tab');
  await page.waitForText('Enter a time of day as HH:MM, from 00:00 to 23:59.');
  assert.equal(await page.query(`return document.querySelector('.schedule-editor input[name="time"]').value`), '2028', 'the text as typed, not another time');
  assert.equal(await page.query(`return [...document.querySelectorAll('.schedule-editor button')].find((b) => b.textContent.trim() === 'Save').disabled`), true);
  assert.ok((await page.query(`return [...document.querySelectorAll('.schedule-macro__pick')].map((b) => b.textContent)`)).includes('Card 2Inactive'));
  await page.screenshot('e2e-page-notices-schedule-time.png');
  await page.clickText('Cancel');
  await page.click('.sidebar-nav-item[data-nav="macros"]');

  // A run that completes, then a recording, then the tray's Quit: the question, and no word of a run.
  await collectToasts();
  await page.call('start_run', {
    request: { sequence: [{ id: 'm0', name: 'Card 1', events: [{ time: 0, type: 5, x: 5, y: 5 }] }], interval_secs: 0, countdown_secs: 0, notify: false, run_id: 'run-e2e-1' },
  });
  await waitFor('the run completed', async () => ((await page.call('get_run_status')).ok?.status === 'completed' ? true : undefined), 20000);
  await page.openNewMacroEditor('Weekly report');
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  clickTrayItem('Quit Application');
  await waitForDialog('Quit and discard the recording?');
  await sleep(2000);
  await page.screenshot('e2e-page-notices-tray-quit.png');
  const toasts = await page.query('return window.__e2eToasts');
  // The quit stopped what the back end's run manager held, the completed run: the page was told, and says nothing.
  assert.ok((await page.query('return window.__e2eEvents')).includes('run-stopped'), 'the back end told of the stop');
  assert.ok(!toasts.includes('Run stopped'), `no run was stopped: ${JSON.stringify(toasts)}`);
  await page.clickText('Keep recording');
  await page.waitForText('Recording in progress...');
  await page.clickText('Stop Recording');
  await sleep(1000);
  assert.ok(!(await page.query('return window.__e2eToasts')).includes('Run stopped'));
  console.log(`e2e page notices: unreadable draft told until closed, its folder opened; double-click switched its own card; toasts ${JSON.stringify(toasts)}`);
} catch (error) {
  failed = true;
  console.error(error);
  pictureAfterFailure(artefacts, 'e2e-page-notices-failure.png');
} finally {
  if (!(await closedLeavingNothing(page))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
