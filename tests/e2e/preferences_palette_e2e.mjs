// End-to-end: the main page's preferences, palette, schedule, activity and About on the end-to-end build of the real
// executable. Ctrl+K typed by a separate X client opens the palette, a search narrows it and Enter runs the entry;
// the application menu's Preferences item, activated over the session bus, opens the preferences; the keystroke
// grouping slider moved one step from 0.5 saves 0.6, which a restart keeps; Restore to Defaults empties the store
// and brings the first launch back. The build has no maker's site: the menu's Check for Updates and the Updates
// pane say so instead of reporting a failed check. Seeded schedules and run history show in their views, the schedule editor
// opens on a schedule; the history's export dialog opens in the home folder, then in the last folder chosen.
// Screenshots of each go to the artefact folder.
// Usage: node preferences_palette_e2e.mjs <pelliquart_e2e executable> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MainPage } from '../support/main_page.mjs';
import { closeCleanly, waitFor } from '../support/webdriver.mjs';

const [binary, artefacts] = process.argv.slice(2);
if (!binary || !artefacts) {
  console.error('usage: preferences_palette_e2e.mjs <pelliquart_e2e executable> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });
const activateMenu = (action) =>
  execFileSync('gdbus', [
    'call', '--session', '--dest', 'com.pelliquart.app', '--object-path', '/com/pelliquart/app',
    '--method', 'org.gtk.Actions.Activate', action, '[]', '{}',
  ], { encoding: 'utf8', timeout: 10000 });

const state = `return {
  dialogs: [...document.querySelectorAll('[role="dialog"]')].map((d) => d.getAttribute('aria-labelledby')),
  rows: [...document.querySelectorAll('.palette__row .palette__label')].map((n) => n.textContent),
  headings: [...document.querySelectorAll('.palette__heading')].map((n) => n.textContent),
  toasts: [...document.querySelectorAll('.toast__title')].map((n) => n.textContent),
  grouping: document.querySelector('#pref-grouping')?.value ?? null,
  groupingDisabled: document.querySelector('#pref-grouping')?.disabled ?? null,
};`;

async function until(page, what, probe, limitMs) {
  return waitFor(what, async () => {
    const now = await page.query(state);
    return probe(now) ? now : undefined;
  }, limitMs);
}

// A key press from the separate X client, pressed again only while nothing has answered it: the window may not
// have the keyboard focus at the first press under a loaded machine.
async function pressUntil(page, keys, what, probe) {
  for (let attempt = 0; ; attempt++) {
    page.focusWindow();
    xdotool('key', '--clearmodifiers', keys);
    try {
      return await until(page, what, probe, 5000);
    } catch (error) {
      if (attempt === 2) throw error;
    }
  }
}

async function preferences(page) {
  const answer = await page.call('load_preferences');
  assert.ok(!answer.err, answer.err);
  return answer.ok;
}

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-prefs-'));
// A home of its own, where the first export's save dialog must open (not in the test's working folder).
const home = join(data, 'home');
const exports = join(data, 'exports');
mkdirSync(home);
mkdirSync(exports);
const env = { ...process.env, XDG_DATA_HOME: data, HOME: home };
let page;
let failed = false;
try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();

  // The palette from the keyboard, as a user types it.
  let now = await pressUntil(page, 'ctrl+k', 'the palette', (s) => s.dialogs.includes('palette-title'));
  assert.deepEqual(now.headings, ['Navigation', 'Settings', 'Other', 'Debug']);
  await page.screenshot('e2e-palette.png');
  // Typed once the palette's field has the focus; typed again from an empty field if a loaded machine let the
  // window lose the keyboard focus part-way.
  await waitFor('the palette field focused', async () =>
    (await page.query(`return document.activeElement?.classList.contains('palette__input') ?? false;`)) ? true : undefined);
  for (let attempt = 0; ; attempt++) {
    page.focusWindow();
    xdotool('type', '--delay', '40', 'toast');
    try {
      now = await until(page, 'the narrowed list', (s) => s.rows.length === 1, 5000);
      break;
    } catch (error) {
      if (attempt === 2) throw error;
      await page.query(`const field = document.querySelector('.palette__input');
        field.value = ''; field.dispatchEvent(new Event('input', { bubbles: true })); field.focus(); return null;`);
    }
  }
  assert.deepEqual(now.rows, ['Test Toast Notification']);
  xdotool('key', 'Return');
  now = await until(page, 'the entry run', (s) => s.toasts.includes('Test Toast'));
  assert.ok(!now.dialogs.includes('palette-title'), 'the palette closed');

  // The menu's Check for Updates in a build without a maker's site: it says so and reports no failure.
  activateMenu('check-updates');
  now = await until(page, 'the answer to Check for Updates', (s) => s.toasts.includes('No update site'));
  assert.ok(!now.toasts.includes("Couldn't check for updates"), 'no failed check is reported');

  // The menu's Preferences item from outside the process.
  activateMenu('preferences');
  await until(page, 'the preferences', (s) => s.dialogs.includes('preferences-title'));
  await page.clickText('Recording');
  now = await until(page, 'the slider', (s) => s.grouping !== null);
  assert.equal(now.grouping, '0.5');
  await page.screenshot('e2e-preferences.png');
  await page.query(`document.querySelector('#pref-grouping').focus(); return null;`);
  await pressUntil(page, 'Right', 'the moved slider', (s) => s.grouping !== '0.5');
  now = await until(page, 'the saved grouping', (s) => s.grouping === '0.6' && !s.groupingDisabled && s.toasts.includes('Preferences saved'));
  assert.equal((await preferences(page)).keystrokeGroupingThreshold, 0.6);

  await page.clickText('Updates');
  await page.waitForText('This build of Pelliquart has no update site, so it does not check for updates.');
  const updates = await page.query(`return document.querySelector('.prefs-card').innerText`);
  assert.ok(!updates.includes('Update check failed') && !updates.includes('Check for updates'), updates);
  await page.screenshot('e2e-preferences-updates.png');

  // Seeded schedules and history for the other views.
  const nowDate = new Date();
  const stamp = nowDate.toISOString();
  const schedule = (id, title, startTime) => ({
    id, title, macroIds: ['m1'], startTime, recurrence: 'daily', enabled: true, createdAt: stamp, updatedAt: stamp,
  });
  for (const run of [schedule('11111111-1111-4111-8111-111111111111', 'Morning report', '09:00'), schedule('22222222-2222-4222-8222-222222222222', 'Evening backup', '18:30')]) {
    const answer = await page.call('save_scheduled_run', { run });
    assert.ok(!answer.err, answer.err);
  }
  for (const [index, status, message] of [[1, 'completed', null], [2, 'stopped', null], [3, 'error', 'Element "OK" not found']]) {
    const id = `0000000${index}-aaaa-4aaa-8aaa-aaaaaaaaaaaa`;
    assert.ok(!(await page.call('create_run_entry', { id, macroCount: index })).err);
    assert.ok(!(await page.call('complete_run_entry', { id, status, errorMessage: message })).err);
  }

  // A restart keeps the saved preference and shows the seeded schedules.
  assert.ok(await closeCleanly(page.session), 'the first start ends cleanly');
  page = await MainPage.open(env, binary, artefacts);
  await waitFor('the shell', async () => ((await page.query(`return !!document.querySelector('.sidebar-nav-item')`).catch(() => false)) ? true : undefined), 30000);
  assert.equal((await preferences(page)).keystrokeGroupingThreshold, 0.6);

  await page.click('.sidebar-nav-item[data-nav="schedule"]');
  await page.waitForText('Morning report');
  await page.screenshot('e2e-schedule-today.png');
  await page.clickText('All Schedules');
  await page.waitForText('Daily');
  await page.click('[data-schedule="11111111-1111-4111-8111-111111111111"] [aria-label="Edit schedule"]');
  await page.waitForText('Edit Schedule');
  await page.screenshot('e2e-schedule-editor.png');
  await page.clickText('Cancel');

  await page.click('.sidebar-nav-item[data-nav="activity"]');
  await page.waitForText('Failed · 3 macros');
  const activity = await page.query(`return [...document.querySelectorAll('.activity-row')].map((r) => r.innerText)`);
  assert.equal(activity.length, 3);
  assert.ok(activity.some((row) => row.includes('Element "OK" not found')), 'the error message shows as text');
  await page.screenshot('e2e-activity.png');

  // The export's save dialog opens in the home folder, then in the folder of the last file chosen: a bare name
  // typed into it lands there.
  const exported = [
    { typed: 'first.csv', lands: join(home, 'first.csv') },
    { typed: join(exports, 'second.csv'), lands: join(exports, 'second.csv') },
    { typed: 'third.csv', lands: join(exports, 'third.csv') },
  ];
  for (const { typed, lands } of exported) {
    await page.saveThroughDialog('[aria-label="Export activity as CSV"]', typed);
    await waitFor(`the export in ${lands}`, () => (existsSync(lands) ? true : undefined), 20000);
    await waitFor('the export finished', async () =>
      (await page.query(`return document.querySelector('[aria-label="Export activity as CSV"]').disabled`)) ? undefined : true);
  }
  assert.match(readFileSync(exported[2].lands, 'utf8'), /^ID,Started At,/);

  await page.click('.sidebar-nav-item[data-nav="about"]');
  await page.waitForText('Version ');
  await page.screenshot('e2e-about.png');

  // Ctrl+, opens the preferences; after the restart the slider shows the kept value.
  await pressUntil(page, 'ctrl+comma', 'the preferences again', (s) => s.dialogs.includes('preferences-title'));
  await page.clickText('Recording');
  now = await until(page, 'the kept grouping', (s) => s.grouping !== null);
  assert.equal(now.grouping, '0.6');

  // Restore to defaults: the store is emptied and the page starts over with the first launch.
  await page.clickText('Advanced');
  await page.clickText('Restore to Defaults');
  await page.clickText('Restore');
  await page.waitForText('Welcome to Pelliquart', 30000);
  assert.equal((await preferences(page)).keystrokeGroupingThreshold, 0.5);
  const runs = await page.call('load_scheduled_runs');
  assert.deepEqual(runs.ok, []);
  const history = await page.call('get_run_history', { limit: 50 });
  assert.deepEqual(history.ok, []);
  console.log('e2e: palette, menu preferences, slider 0.5 -> 0.6 kept over a restart, schedule and activity views, restore');
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-preferences-failure.png').catch(() => {});
} finally {
  if (page && !(await closeCleanly(page.session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
