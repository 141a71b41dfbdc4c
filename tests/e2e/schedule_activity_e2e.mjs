// End-to-end: scheduled runs on the real executable. Three macros made through the store type into the GTK fixture,
// one of them switched off; two daily schedules for the same coming minute are saved from the page, the first naming
// the switched-off macro too, the second saved with a double click on Save (one schedule results). At that minute the first
// starts and plays its own macro once, the second is queued and plays after it, so the fixture receives both texts
// in order. The activity view then lists both runs, and its CSV export, saved through the save dialog that the test
// answers, matches the store's history. The end-to-end build's probe ticks the scheduler as soon as the minute
// begins instead of waiting up to 30 s for its timer.
// Usage: node schedule_activity_e2e.mjs <pelliquart_e2e executable> <gtk fixture> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { MainPage } from '../support/main_page.mjs';
import { sleep, waitFor } from '../support/webdriver.mjs';

const [binary, fixtureBinary, artefacts] = process.argv.slice(2);
if (!binary || !fixtureBinary || !artefacts) {
  console.error('usage: schedule_activity_e2e.mjs <pelliquart_e2e executable> <gtk fixture> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

// The key codes the stored macros use for the letters they type.
const KEY = { a: 0, b: 11, c: 8, d: 2, e: 14, f: 3 };

function typingMacro(id, name, order, field, letters, active = true) {
  const events = [{ time: 0, type: 1, x: field.x, y: field.y, clickType: 'left' }];
  [...letters].forEach((letter, index) => {
    const time = 0.1 + index * 0.05;
    events.push({ time, type: 10, keyCode: KEY[letter], flags: null });
    events.push({ time: time + 0.01, type: 11, keyCode: KEY[letter], flags: null });
  });
  return { id, name, colorId: 'sky-blue', colorHex: '#3E8DFF', iconId: 'activity', active, order, rawEvents: events };
}

const two = (n) => String(n).padStart(2, '0');
const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-schedule-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
let fixture;
const seen = { ready: null, text: '' };
let failed = false;
try {
  fixture = spawn(fixtureBinary, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  createInterface({ input: fixture.stdout }).on('line', (line) => {
    const [word, ...rest] = line.split(' ');
    if (word === 'ready') seen.ready = rest.map(Number);
    if (word === 'text') seen.text = rest.join(' ');
  });
  const [fixtureId, fieldX, fieldY] = await waitFor('the fixture', () => seen.ready ?? undefined, 20000);

  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  // The fixture goes below the main window, where the macros' clicks reach its field.
  const origin = () => {
    const info = execFileSync('xwininfo', ['-id', String(fixtureId)], { encoding: 'utf8' });
    return [Number(info.match(/Absolute upper-left X:\s+(-?\d+)/)[1]), Number(info.match(/Absolute upper-left Y:\s+(-?\d+)/)[1])];
  };
  const [oldX, oldY] = origin();
  xdotool('windowmove', '--sync', fixtureId, 40, 910);
  xdotool('windowraise', fixtureId);
  const [newX, newY] = origin();
  const field = { x: fieldX + newX - oldX, y: fieldY + newY - oldY };

  const call = async (cmd, args = {}) => {
    const answer = await page.call(cmd, args);
    if (answer.err) throw new Error(`${cmd}: ${answer.err}`);
    return answer.ok;
  };
  await call('save_app_state', {
    state: {
      // Gamma is switched off: a schedule that names it must not play it.
      macros: [
        typingMacro('m-alpha', 'Alpha', 0, field, 'ab'),
        typingMacro('m-beta', 'Beta', 1, field, 'cd'),
        typingMacro('m-gamma', 'Gamma', 2, field, 'ef', false),
      ],
      settings: { runDuration: '00:00:00', interactionInterval: '00:00:01', randomInteractions: false, notificationsEnabled: false, countdownSecs: 1, lastRunTimestamp: null, nextRunTimestamp: null },
      window: null,
    },
  });

  // Two schedules for the coming minute (the one after, when this one is nearly over), saved through the editor.
  let start = new Date(Date.now() + 60_000);
  if (start.getSeconds() > 45) start = new Date(start.getTime() + 60_000);
  const startTime = `${two(start.getHours())}:${two(start.getMinutes())}`;
  await page.reload();
  await page.click('.sidebar-nav-item[data-nav="schedule"]');
  for (const [title, macros] of [['First schedule', ['Gamma', 'Alpha']], ['Second schedule', ['Beta']]]) {
    await page.click('.view-header .button--primary');
    await page.waitForText('Configure when this automation should run.');
    await page.query(`
      const set = (selector, value) => {
        const field = document.querySelector(selector);
        field.value = value;
        field.dispatchEvent(new Event(field.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
      };
      set('.schedule-editor input[name="title"]', ${JSON.stringify(title)});
      set('.schedule-editor select[name="recurrence"]', 'daily');
      return null;`);
    await page.query(`
      const field = document.querySelector('.schedule-editor input[name="time"]');
      field.value = ${JSON.stringify(startTime)};
      field.dispatchEvent(new Event('input', { bubbles: true }));
      return null;`);
    for (const macro of macros) {
      await page.query(`[...document.querySelectorAll('.schedule-macro__pick')].find((b) => b.textContent.includes(${JSON.stringify(macro)})).click(); return null;`);
    }
    if (title === 'First schedule') {
      await page.waitForText('2 selected');
      await page.screenshot('e2e-schedule-editor-new.png');
      await page.clickText('Save');
    } else {
      // A double click on Save: both presses land before the first answer.
      await page.query(`const save = [...document.querySelectorAll('.schedule-editor button')].find((b) => b.textContent.trim() === 'Save');
        save.click(); save.click(); return null;`);
    }
    await page.waitForText(`"${title}" has been saved`);
  }
  const storedSchedules = await call('load_scheduled_runs');
  assert.deepEqual(storedSchedules.map((run) => run.title).sort(), ['First schedule', 'Second schedule'], 'one schedule per Save');
  await page.clickText('All Schedules');
  await page.screenshot('e2e-schedule-list.png');
  // Every toast from here on, for the failure report.
  await page.query(`window.__toasts = []; new MutationObserver(() => {
    for (const t of document.querySelectorAll('.toast')) {
      const text = t.innerText;
      if (!window.__toasts.includes(text)) window.__toasts.push(text);
    }
  }).observe(document.body, { subtree: true, childList: true }); return null;`);

  // The minute begins: the probe ticks at once; both macros type, the second after the first.
  await waitFor('the scheduled minute', () => (Date.now() >= start.setSeconds(0, 0) ? true : undefined), 130000);
  await page.query(`window.dispatchEvent(new Event('pelliquart-test-scheduler-tick')); return null;`);
  // Keys go to the window holding the focus: the fixture takes it during the countdowns, after any window the
  // application showed (the mini player).
  await waitFor('both macros typed', () => {
    xdotool('windowfocus', '--sync', fixtureId);
    return seen.text === 'abcd' ? true : undefined;
  }, 60000);
  const history = await waitFor('two finished runs', async () => {
    const runs = await call('get_run_history', { limit: 50 });
    return runs.length === 2 && runs.every((run) => run.status === 'completed') ? runs : undefined;
  }, 60000);
  // Each run played its own schedule's one active macro, once (Gamma, switched off, was skipped); the second
  // began after the first had ended.
  assert.deepEqual(history.map((run) => run.macroCount), [1, 1]);
  await sleep(500);
  assert.equal(seen.text, 'abcd', 'nothing of the inactive macro was typed');
  assert.ok(history[0].startedAt >= history[1].endedAt, 'the queued schedule ran after the first');
  const toasts = (await page.query('return window.__toasts')).map((text) => text.split('\n').slice(0, 2).join(' '));
  assert.deepEqual(toasts.filter((text) => /Scheduled Run (Starting|Queued) "/.test(text)).filter((text, i, all) => all.indexOf(text) === i), [
    'Scheduled Run Starting "First schedule" is now running',
    'Scheduled Run Queued "Second schedule" will start after current run',
    'Scheduled Run Starting "Second schedule" is now running',
  ]);

  // The activity view lists both runs; the export through the save dialog matches the store's history.
  await page.click('.sidebar-nav-item[data-nav="home"]');
  await page.click('.sidebar-nav-item[data-nav="activity"]');
  await waitFor('two rows', async () => ((await page.query(`return document.querySelectorAll('.activity-row').length`)) === 2 ? true : undefined));
  await page.screenshot('e2e-activity-after-schedules.png');
  const target = join(data, 'exported.csv');
  await page.saveThroughDialog('[aria-label="Export activity as CSV"]', target);
  await waitFor('the exported file', () => (existsSync(target) ? true : undefined), 20000);
  await sleep(300);
  const lines = readFileSync(target, 'utf8').split('\n');
  assert.equal(lines[0], 'ID,Started At,Ended At,Duration (seconds),Macro Count,Status,Error Message');
  assert.deepEqual(lines.slice(1).map((line) => line.split(',')[0]), history.map((run) => run.id));
  assert.deepEqual(lines.slice(1).map((line) => line.split(',')[5]), ['completed', 'completed']);
  console.log(`e2e: two schedules at ${startTime} typed "${seen.text}" in turn; ${history.length} runs exported`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) {
    console.error('toasts:', JSON.stringify(await page.query('return window.__toasts ?? []').catch(() => null)));
    console.error('fixture text:', JSON.stringify(fixture && seen.text));
    console.error('history:', JSON.stringify(await page.call('get_run_history', { limit: 5 }).catch(() => null)));
    await page.screenshot('e2e-schedule-failure.png').catch(() => {});
  }
} finally {
  if (page) await page.close().catch(() => {});
  if (fixture) fixture.kill('SIGTERM');
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
