// End-to-end: a run counts what did not play by kind in every place that tells its result. A macro's click went
// into a window titled "Tool" that is not open, so it is not sent, and the five keys typed after it are not sent
// either: the run's end notice, Home, the desktop notification (held by a notification daemon of the session),
// the history entry, its Activity row and the CSV export all say "1 click and 5 keys did not play", never
// "6 clicks". Screenshots go to the artefact folder.
// Usage: node run_not_played_e2e.mjs <pelliquart executable> <artefact folder>
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MainPage } from '../support/main_page.mjs';
import { startNotificationDaemon } from '../support/notification_daemon.mjs';
import { closeCleanly, waitFor } from '../support/webdriver.mjs';

const [binary, artefacts] = process.argv.slice(2);
if (!binary || !artefacts) {
  console.error('usage: run_not_played_e2e.mjs <pelliquart executable> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const WORDS = '1 click and 5 keys did not play';

// macOS virtual key codes of a, b, c, d and x.
const KEYS = [0, 11, 8, 2, 7];

// A click into "Tool" (its window as recording keeps it) and five keys typed after it.
function toolMacro() {
  const events = [
    { time: 0, type: 1, x: 1240, y: 60, clickType: 'left', clickCount: 1, window: { appId: 'tool', title: 'Tool', x: 1100, y: 20 } },
    { time: 0.05, type: 2, x: 1240, y: 60, clickType: 'left', clickCount: 1 },
  ];
  KEYS.forEach((keyCode, index) => {
    const time = 0.2 + index * 0.05;
    events.push({ time, type: 10, keyCode, flags: null });
    events.push({ time: time + 0.01, type: 11, keyCode, flags: null });
  });
  return { id: 'm-tool', name: 'Into Tool', colorId: 'sky-blue', colorHex: '#3E8DFF', iconId: 'activity', active: true, order: 0, rawEvents: events };
}

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-not-played-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let daemon;
let page;
let failed = false;

try {
  daemon = await startNotificationDaemon(env);

  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  const call = async (cmd, args = {}) => {
    const answer = await page.call(cmd, args);
    assert.ok(!('err' in answer), `${cmd}: ${answer.err}`);
    return answer.ok;
  };
  await call('save_app_state', {
    state: {
      macros: [toolMacro()],
      settings: {
        runDuration: '00:00:00',
        interactionInterval: '00:00:01',
        randomInteractions: false,
        notificationsEnabled: true,
        countdownSecs: 1,
        lastRunTimestamp: null,
        nextRunTimestamp: null,
      },
      window: null,
    },
  });
  await page.reload();
  const label = () => page.query(`return document.querySelector('.countdown-ring__label')?.textContent ?? null`);
  await waitFor('the dashboard', async () => ((await label()) === 'Ready' ? true : undefined), 20000);

  await page.clickText('Start Run');
  await page.clickText('Start now');
  await waitFor('the run to complete', async () => ((await label()) === 'Completed' ? true : undefined), 30000);

  // The run's end notice, and the macro's own warning.
  const toast = (title) =>
    page.query(`const t = [...document.querySelectorAll('.toast')].find((t) => t.querySelector('.toast__title')?.textContent === ${JSON.stringify(title)});
      return t ? { type: t.className, body: t.querySelector('.toast__description')?.textContent ?? null } : null;`);
  const endNotice = await waitFor('the end notice', async () => (await toast('Run complete')) ?? undefined);
  assert.ok(endNotice.type.includes('toast--warning'), `the end notice is a warning: ${endNotice.type}`);
  assert.equal(endNotice.body, `Automation finished; ${WORDS}.`);
  const warning = await waitFor('the macro warning', async () => (await toast('Into Tool: not every input played')) ?? undefined);
  // The keys' reason depends on where the keyboard focus was as they came; their count does not.
  assert.match(warning.body, /^1 click and 5 keys did not play: 'Tool' is not open, typing not played: /);

  // Home, under the run's buttons.
  const home = await waitFor('the line on Home', async () =>
    (await page.query(`return document.querySelector('.home-view__not-played')?.textContent ?? null`)) ?? undefined);
  assert.equal(home, `Last run: ${WORDS}`);
  await page.screenshot('e2e-not-played-home.png');

  // The desktop notification of the macro.
  const notified = await waitFor('the desktop notification', () => daemon.bodies().find((body) => body.includes('did not play')));
  assert.equal(notified, `12 steps \u00b7 ${WORDS}`);

  // The history entry keeps the counts by kind.
  const entry = await waitFor('the history entry', async () => {
    const entries = await call('get_run_history', { limit: 10 });
    return entries.length === 1 && entries[0].status === 'completed' ? entries[0] : undefined;
  });
  assert.deepEqual(entry.notPlayed, { clicks: 1, drags: 0, keys: 5, scrolls: 0 });

  // Activity's row and its CSV export.
  await page.click('.sidebar-nav-item[data-nav="activity"]');
  const row = await waitFor('the Activity row', async () =>
    (await page.query(`return document.querySelector('[data-run="${entry.id}"]')?.textContent ?? null`)) ?? undefined);
  assert.ok(row.includes(`Completed \u00b7 1 macro \u00b7 ${WORDS}`), `the Activity row: ${row}`);
  await page.screenshot('e2e-not-played-activity.png');
  const exported = join(data, 'activity.csv');
  await page.saveThroughDialog('[aria-label="Export activity as CSV"]', exported);
  const csv = await waitFor('the exported CSV', () => {
    try {
      return readFileSync(exported, 'utf8');
    } catch {
      return undefined;
    }
  }, 20000);
  const line = csv.split('\n').find((text) => text.startsWith(`${entry.id},`));
  assert.ok(line?.endsWith(`,completed,"${WORDS}"`), `the CSV line: ${line}`);
  console.log(`e2e: notice ${JSON.stringify(endNotice.body)}; home ${JSON.stringify(home)}; notification ${JSON.stringify(notified)}; row ${JSON.stringify(row)}; csv ${JSON.stringify(line)}`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-not-played-failure.png').catch(() => {});
} finally {
  if (page && !(await closeCleanly(page.session))) failed = true;
  if (daemon) await daemon.stop();
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
