// End-to-end: runs from the dashboard on the real executable. Two macros made through the store type into the
// GTK fixture; a run with a countdown and a three-second interval types both in order while the ring, the toasts
// and the mini player follow, pauses in its interval and resumes, completes and leaves one completed history
// entry. A second run is stopped in the middle of a macro: typing stops at once and its entry is stopped. A third
// run of a 30 s macro is stopped by Ctrl+Esc pressed in the fixture: nothing is typed later than 100 ms after the
// key and its entry is stopped. A fourth run's only click lies on the application's own window and does not
// play: the run ends with the warning "Automation finished; N clicks did not play." and its Activity row says so.
// The mini player is a 400 x 52 window above the others that mirrors the run and hides through its close button,
// which turns the dashboard's switch off. Screenshots go to the artefact folder.
// Usage: node runs_e2e.mjs <pelliquart executable> <gtk fixture> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { WebDriverSession, pageActions, sleep, waitFor } from '../support/webdriver.mjs';
import { captureWindow } from '../support/window_capture.mjs';

const [binary, fixtureBinary, artefacts] = process.argv.slice(2);
if (!binary || !fixtureBinary || !artefacts) {
  console.error('usage: runs_e2e.mjs <pelliquart executable> <gtk fixture> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

function x11(command, args) {
  try {
    return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

function windowInfo(id) {
  const info = x11('xwininfo', ['-id', id]);
  const number = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1]);
  return {
    id,
    width: number('Width'),
    height: number('Height'),
    viewable: info.includes('IsViewable'),
    above: x11('xprop', ['-id', id, '_NET_WM_STATE']).includes('_NET_WM_STATE_ABOVE'),
  };
}

// The application's top-level windows by their size: the 400 x 52 strip, or the main window (the visible rest).
const appWindows = (visibleOnly) =>
  x11('xdotool', ['search', ...(visibleOnly ? ['--onlyvisible'] : []), '--name', 'Pelliquart'])
    .split('\n')
    .filter(Boolean)
    .map(windowInfo);
const miniPlayerWindow = () => appWindows(false).find((info) => info.width === 400 && info.height === 52)?.id;
const mainWindowId = () => appWindows(true).find((info) => info.width > 400)?.id;
const capture = (id, name) => captureWindow(id, join(artefacts, name));

// The fixture prints its text field after every change.
function startFixture() {
  const child = spawn(fixtureBinary, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const state = { child, ready: null, texts: [], textTimes: [] };
  createInterface({ input: child.stdout }).on('line', (line) => {
    const [word, ...rest] = line.split(' ');
    if (word === 'ready') state.ready = rest.map(Number);
    if (word === 'text') {
      state.texts.push(rest.join(' '));
      state.textTimes.push(performance.now());
    }
  });
  return state;
}

// macOS virtual key codes of the letters the macros type.
const KEY = { a: 0, b: 11, c: 8, d: 2, x: 7 };

function typingMacro(id, name, order, field, letters, spacing) {
  const events = [{ time: 0, type: 1, x: field.x, y: field.y, clickType: 'left' }];
  [...letters].forEach((letter, index) => {
    const time = 0.1 + index * spacing;
    events.push({ time, type: 10, keyCode: KEY[letter], flags: null });
    events.push({ time: time + 0.01, type: 11, keyCode: KEY[letter], flags: null });
  });
  return { id, name, colorId: 'sky-blue', colorHex: '#3E8DFF', iconId: 'activity', active: true, order, rawEvents: events };
}

function appState(macros) {
  return {
    macros,
    settings: {
      runDuration: '00:00:00',
      // Long enough for a loaded machine's screenshot of the running run to end before it does.
      interactionInterval: '00:00:03',
      randomInteractions: false,
      notificationsEnabled: true,
      // Long enough for its picture to be taken while it counts.
      countdownSecs: 3,
      lastRunTimestamp: null,
      nextRunTimestamp: null,
    },
    window: null,
  };
}

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let session;
let fixture;
let failed = false;
try {
  fixture = startFixture();
  const [fixtureId, fieldX, fieldY] = await waitFor('the fixture', () => fixture.ready ?? undefined);

  session = await WebDriverSession.start({ binary, env });
  const main = await waitFor('the main page', async () => (await session.findPage('index.html')) ?? undefined);
  await session.switchTo(main);
  // The fixture goes below the main window's area and above the other windows, where the macros' clicks reach it.
  const origin = (id) => {
    const info = x11('xwininfo', ['-id', String(id)]);
    return [Number(info.match(/Absolute upper-left X:\s+(-?\d+)/)[1]), Number(info.match(/Absolute upper-left Y:\s+(-?\d+)/)[1])];
  };
  const [oldX, oldY] = origin(fixtureId);
  x11('xdotool', ['windowmove', '--sync', String(fixtureId), '40', '910']);
  x11('xdotool', ['windowraise', String(fixtureId)]);
  const [newX, newY] = origin(fixtureId);
  const field = { x: fieldX + newX - oldX, y: fieldY + newY - oldY };

  const { call, text, click, clickButton } = pageActions(session);
  const toastTitles = () =>
    session.execute(`return (window.__e2eToasts ?? []);`);
  const waitText = (what, selector, wanted, limitMs = 15000) =>
    waitFor(what, async () => ((await text(selector)) === wanted ? true : undefined), limitMs);
  // The page has painted what its document holds now (the second animation frame comes after that paint), and the
  // X server has had a moment to take the frame: only then does a capture show the state just reached.
  const painted = async () => {
    await session.executeAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));');
    await sleep(150);
  };
  // A picture of the main window that shows the ring's label as it is now, or fails.
  const captureState = async (name, label) => {
    await waitText(`the ring reading ${label}`, '.countdown-ring__label', label);
    await painted();
    await capture(mainWindow, name);
    assert.equal(await text('.countdown-ring__label'), label, `${name} was taken while the ring read ${label}`);
  };

  // Past onboarding, then the library made through the store, loaded by a fresh page.
  await call('set_first_launch_completed', { completed: true });
  await call('save_app_state', {
    state: appState([typingMacro('m-alpha', 'Alpha', 0, field, 'ab', 0.05), typingMacro('m-beta', 'Beta', 1, field, 'cd', 0.05)]),
  });
  await session.command('POST', '/refresh', {});
  await waitText('the dashboard', '.countdown-ring__label', 'Ready', 20000);
  // Toasts are collected as they appear, so none is missed between two polls.
  await session.execute(`
    window.__e2eToasts = [];
    new MutationObserver(() => {
      for (const t of document.querySelectorAll('[data-toast-title], .toast__title')) {
        const title = t.getAttribute('data-toast-title') ?? t.textContent;
        if (!t.__seen) { t.__seen = true; window.__e2eToasts.push(title); }
      }
    }).observe(document.body, { childList: true, subtree: true });
    return null;`);

  const mainWindow = await waitFor('the main window', () => mainWindowId());
  await sleep(500); // the reloaded page's first frames are painted on the CPU a moment after its DOM is ready
  await captureState('runs-dashboard-idle.png', 'Ready');

  // The mini player: shown by the preference's default; off and on again from the dashboard.
  const miniId = await waitFor('the mini player window', () => {
    const id = miniPlayerWindow();
    return id && windowInfo(id).viewable ? id : undefined;
  });
  assert.ok(await click('[aria-label="Toggle mini player"]'));
  await waitFor('the mini player hidden', () => (windowInfo(miniId).viewable ? undefined : true));
  assert.ok(await click('[aria-label="Toggle mini player"]'));
  const mini = await waitFor('the mini player shown', () => {
    const info = windowInfo(miniId);
    return info.viewable ? info : undefined;
  });
  assert.deepEqual([mini.width, mini.height, mini.above], [400, 52, true], 'a 400 x 52 strip above the others');

  // First run: countdown, both macros in order, a pause in the interval, completion. The keys go to the window
  // that holds the focus, so the fixture takes it during the countdown, after any window the application showed.
  assert.ok(await clickButton('Start Run'));
  assert.ok(await clickButton('Start now'));
  await waitText('the countdown', '.countdown-ring__label', 'Starting...');
  x11('xdotool', ['windowfocus', '--sync', String(fixtureId)]);
  await captureState('runs-dashboard-countdown.png', 'Starting...');
  await waitFor('Alpha typed', () => (fixture.texts.includes('ab') ? true : undefined));
  await capture(mainWindow, 'runs-dashboard-running.png');
  await waitText('the interval', '.countdown-ring__label', 'Interval', 5000);
  assert.ok(await clickButton('Pause'));
  await waitText('the pause', '.countdown-ring__label', 'Paused', 5000);
  const pausedAt = fixture.texts.length;
  await captureState('runs-dashboard-paused.png', 'Paused');
  const miniPage = await session.findPage('miniplayer.html');
  assert.ok(miniPage, 'the mini player page is open');
  await session.switchTo(miniPage);
  await waitFor('the mini player paused', async () =>
    (await text('.mini-player__label'))?.startsWith('Paused:') ? true : undefined,
  );
  await capture(miniId, 'runs-mini-player.png');
  await session.switchTo(main);
  await sleep(1500);
  assert.equal(fixture.texts.length, pausedAt, 'nothing typed while paused');
  assert.ok(await clickButton('Resume'));
  await waitText('the completion', '.countdown-ring__label', 'Completed', 10000);
  assert.equal(fixture.texts.at(-1), 'abcd', 'both macros typed in order');

  const history = await waitFor('the completed history entry', async () => {
    const entries = await call('get_run_history', { limit: 10 });
    const list = Array.isArray(entries) ? entries : entries?.entries ?? [];
    return list.length === 1 && list[0].status === 'completed' ? list : undefined;
  });
  assert.equal(history[0].macroCount, 2);
  const toasts = await toastTitles();
  for (const title of ['Run started', 'Run paused', 'Run resumed', 'Run complete']) {
    assert.ok(toasts.includes(title), `toast ${title} in ${JSON.stringify(toasts)}`);
  }

  // Second run: a slow macro stopped in the middle. The page saves its state a moment after the run (its time
  // stamps changed), so the new library is stored once that save is done, and read back after the reload.
  await sleep(1000);
  await call('save_app_state', { state: appState([typingMacro('m-slow', 'Slow', 0, field, 'x'.repeat(40), 0.1)]) });
  await session.command('POST', '/refresh', {});
  await waitText('the dashboard again', '.countdown-ring__label', 'Ready', 20000);
  await waitFor('the stored library', async () => {
    const stored = await call('load_app_state');
    return stored.macros.map((macro) => macro.name).join() === 'Slow' ? true : undefined;
  });
  const typedBefore = fixture.texts.length;
  assert.ok(await clickButton('Start Run'));
  assert.ok(await clickButton('Start now'));
  await waitText('the second countdown', '.countdown-ring__label', 'Starting...');
  x11('xdotool', ['windowfocus', '--sync', String(fixtureId)]);
  await waitFor('the slow macro typing', () => (fixture.texts.length >= typedBefore + 5 ? true : undefined));
  assert.ok(await clickButton('Stop'));
  await waitText('the stop', '.countdown-ring__label', 'Ready', 5000);
  const typedAtStop = fixture.texts.length;
  await sleep(1000);
  assert.ok(fixture.texts.length <= typedAtStop + 1, 'typing stopped at once');
  assert.ok(fixture.texts.at(-1).length < 4 + 40, 'the slow macro did not finish');
  await waitFor('the stopped history entry', async () => {
    const entries = await call('get_run_history', { limit: 10 });
    const list = Array.isArray(entries) ? entries : entries?.entries ?? [];
    return list.length === 2 && list.some((entry) => entry.status === 'stopped') ? true : undefined;
  });

  // Third run: a 30 s macro stopped by the stop key from the fixture, which has the focus.
  await sleep(1000);
  await call('save_app_state', { state: appState([typingMacro('m-long', 'Long', 0, field, 'x'.repeat(300), 0.1)]) });
  await session.command('POST', '/refresh', {});
  await waitText('the dashboard for the long run', '.countdown-ring__label', 'Ready', 20000);
  await waitFor('the long macro stored', async () => {
    const stored = await call('load_app_state');
    return stored.macros.map((macro) => macro.name).join() === 'Long' ? true : undefined;
  });
  const typedBeforeLong = fixture.texts.length;
  assert.ok(await clickButton('Start Run'));
  assert.ok(await clickButton('Start now'));
  await waitText('the third countdown', '.countdown-ring__label', 'Starting...');
  x11('xdotool', ['windowfocus', '--sync', String(fixtureId)]);
  await waitFor('the long macro typing', () => (fixture.texts.length >= typedBeforeLong + 5 ? true : undefined));
  execFileSync('xdotool', ['key', 'ctrl+Escape']);
  const keyAt = performance.now();
  await waitText('the stop by the key', '.countdown-ring__label', 'Ready', 5000);
  await sleep(1000);
  const late = fixture.textTimes.filter((time) => time > keyAt + 100);
  assert.deepEqual(late.map((time) => Math.round(time - keyAt)), [], 'no typing later than 100 ms after the stop key');
  await waitFor('the history entry stopped by the key', async () => {
    const entries = await call('get_run_history', { limit: 10 });
    const list = Array.isArray(entries) ? entries : entries?.entries ?? [];
    return list.length === 3 && list.filter((entry) => entry.status === 'stopped').length === 2 ? true : undefined;
  });

  // Fourth run: a click on the application's own window is never sent, so the run completes with a click that
  // did not play; its notice is a warning and its history entry and Activity row keep the count.
  await sleep(1000);
  const own = windowInfo(mainWindow);
  const [ownX, ownY] = origin(mainWindow);
  const onOwnWindow = { x: ownX + Math.round(own.width / 2), y: ownY + Math.round(own.height / 2) };
  await call('save_app_state', {
    state: appState([{ ...typingMacro('m-own', 'Own window', 0, onOwnWindow, '', 0), rawEvents: [
      { time: 0, type: 1, x: onOwnWindow.x, y: onOwnWindow.y, clickType: 'left', clickCount: 1 },
      { time: 0.05, type: 2, x: onOwnWindow.x, y: onOwnWindow.y, clickType: 'left', clickCount: 1 },
    ] }]),
  });
  await session.command('POST', '/refresh', {});
  await waitText('the dashboard for the run that cannot click', '.countdown-ring__label', 'Ready', 20000);
  await waitFor('the own-window macro stored', async () => {
    const stored = await call('load_app_state');
    return stored.macros.map((macro) => macro.name).join() === 'Own window' ? true : undefined;
  });
  assert.ok(await clickButton('Start Run'));
  assert.ok(await clickButton('Start now'));
  await waitText('the completion of the run that cannot click', '.countdown-ring__label', 'Completed', 20000);
  const endNotice = await waitFor(
    'the end notice',
    async () =>
      (await session.execute(`const t = [...document.querySelectorAll('.toast')].find((t) => t.querySelector('.toast__title')?.textContent === 'Run complete');
        return t ? { type: t.className, body: t.querySelector('.toast__description')?.textContent ?? null } : null;`)) ?? undefined,
  );
  await painted();
  await capture(mainWindow, 'runs-clicks-not-played-notice.png');
  // The run's notices come together; stacked, they leave the dashboard's controls and figures free to use and read.
  const covered = await session.execute(`const toasts = [...document.querySelectorAll('.toast')].map((t) => t.getBoundingClientRect());
    const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    return { toasts: toasts.length, covered: [...document.querySelectorAll('.home-view button, .home-view input, .dashboard-stat')]
      .filter((element) => toasts.some((toast) => overlaps(toast, element.getBoundingClientRect())))
      .map((element) => element.getAttribute('aria-label') || element.id || element.className) };`);
  assert.ok(covered.toasts >= 2, `the run's notices are stacked: ${covered.toasts}`);
  assert.deepEqual(covered.covered, [], 'no notice covers a control or a figure of the dashboard');
  const notPlayed = await waitFor('the history entry with its click that did not play', async () => {
    const entries = await call('get_run_history', { limit: 10 });
    return entries.length === 4 ? entries[0] : undefined;
  });
  // Only clicks are counted: the macro has nothing else.
  const count = notPlayed.notPlayed.clicks;
  const clicks = `${count} click${count === 1 ? '' : 's'} did not play`;
  assert.equal(notPlayed.status, 'completed');
  assert.ok(count >= 1, `the entry keeps the count: ${count}`);
  assert.deepEqual(notPlayed.notPlayed, { clicks: count, drags: 0, keys: 0, scrolls: 0 });
  assert.ok(endNotice.type.includes('toast--warning'), `the end notice is a warning: ${endNotice.type}`);
  assert.equal(endNotice.body, `Automation finished; ${clicks}.`);
  const stats = await call('get_run_stats');
  assert.equal(stats.successfulRunsToday, 1, 'only the first run completed with every click played');
  assert.ok(await click('[data-nav="activity"]'), 'the Activity view opens');
  const row = await waitFor(
    'the Activity row',
    async () => (await session.execute(`return document.querySelector('[data-run="${notPlayed.id}"]')?.textContent ?? null;`)) ?? undefined,
  );
  assert.ok(row.includes(`Completed · 1 macro · ${clicks}`), `the Activity row: ${row}`);
  await painted();
  await capture(mainWindow, 'runs-clicks-not-played-activity.png');
  assert.ok(await click('[data-nav="home"]'), 'back to the dashboard');
  await waitText('the dashboard after Activity', '.countdown-ring__label', 'Completed');

  // The strip's close button hides it and turns the preference and the dashboard's switch off.
  await session.switchTo(await session.findPage('miniplayer.html'));
  assert.ok(await click('.mini-player__close'));
  await session.switchTo(main);
  await waitFor('the mini player hidden by its close button', () => (windowInfo(miniId).viewable ? undefined : true));
  await waitFor('the switch off', async () =>
    (await session.execute(`return document.querySelector('[aria-label="Toggle mini player"]').getAttribute('aria-checked')`)) ===
    'false'
      ? true
      : undefined,
  );
  await waitFor('the stored preference off', async () =>
    (await call('load_preferences')).showMiniPlayer === false ? true : undefined,
  );
  console.log(`e2e runs: typed ${JSON.stringify(fixture.texts.slice(0, 4))}; toasts ${JSON.stringify(toasts)}`);
} catch (error) {
  failed = true;
  console.error(error);
  // What the pages and the fixture showed when the flow stopped, and the whole screen.
  console.error(`fixture texts: ${JSON.stringify(fixture?.texts ?? [])}`);
  if (session) {
    const seen = await session
      .execute(`return { label: document.querySelector('.countdown-ring__label')?.textContent, toasts: window.__e2eToasts,
        toastText: [...document.querySelectorAll('.toast__text')].map((t) => t.textContent) };`)
      .catch((reason) => String(reason));
    console.error(`page: ${JSON.stringify(seen)}`);
  }
  x11('import', ['-window', 'root', join(artefacts, 'runs-failure.png')]);
} finally {
  if (session) {
    const leftovers = await session.close();
    if (leftovers.length > 0) {
      failed = true;
      console.error(`processes left behind and killed: ${leftovers.join(' ')}`);
    }
  }
  if (fixture && fixture.child.exitCode === null) fixture.child.kill('SIGTERM');
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
