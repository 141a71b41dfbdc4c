// End-to-end: quitting stops all input at once and ends the process within a second, whatever is under way.
// The real executable is quit in each of the ways of quit_ways.mjs, each during a Test playback (a 30 s macro
// of pointer moves), a drag playback (button 1 held), pointer commands queued on the workers, a recording
// whose stop is under way, and a keep-awake whose screen-saver service never answers its release (a stand-in
// of the test's own). Each time the process must have exited within 1 s, and an input listener of the test's
// own (XRecord) must see no input but releases later than 100 ms after the quit, and every press released.
// Usage: node quit_e2e.mjs <pelliquart executable> <input listener> <silent screen saver>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { quitWays } from '../support/quit_ways.mjs';
import { WebDriverSession, closeCleanly, isAlive, pageActions, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, listenerBinary, screenSaverBinary] = process.argv.slice(2);
if (!binary || !listenerBinary || !screenSaverBinary) {
  console.error('usage: quit_e2e.mjs <pelliquart executable> <input listener> <silent screen saver>');
  process.exit(2);
}

// CLOCK_MONOTONIC in milliseconds, the listener's clock.
const now = () => Number(process.hrtime.bigint()) / 1e6;

// A helper program that prints "ready" once it is listening, then one line per thing it saw.
function startHelper(path) {
  const child = spawn(path, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const state = { child, ready: false, lines: [] };
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'ready') state.ready = true;
    else state.lines.push(line);
  });
  return state;
}

// The listener's lines are "<press|release|motion> <time>".
const inputTimes = (listener) => listener.lines.map((line) => Number(line.split(' ')[1]));

// 30 s of pointer moves, 20 a second, round a square in the middle of the screen.
function pointerMacro() {
  const events = [];
  for (let i = 0; i < 600; i++) {
    const side = Math.floor(i / 25) % 4;
    const step = (i % 25) * 8;
    const [x, y] = [[300 + step, 300], [500, 300 + step], [500 - step, 500], [300, 500 - step]][side];
    events.push({ time: i * 0.05, type: 5, x, y });
  }
  return events;
}

// A 30 s drag: button 1 pressed, then held through pointer moves, released only at the end; on the bare screen
// below the main window, since a drag is never posted onto Pelliquart's own windows.
function dragMacro() {
  const events = [{ time: 0, type: 1, x: 300, y: 930, clickType: 'left', clickCount: 1 }];
  for (let i = 1; i < 600; i++) events.push({ time: i * 0.05, type: 6, x: 300 + (i % 200), y: 930 + (i % 80) });
  events.push({ time: 30, type: 2, x: 300, y: 930, clickType: 'left', clickCount: 1 });
  return events;
}

// Commands the page sends without waiting for their answers.
const send = (session, calls) =>
  session.execute(
    `for (const [cmd, args] of arguments[0])
       window.webkit.messageHandlers.pelliquart.postMessage(JSON.stringify({ cmd, args })).catch(() => {});
     return null;`,
    [calls],
  );

const inputArrives = (listener) =>
  waitFor('input from the application', () => (listener.lines.length >= 10 ? true : undefined));

// Each puts the application to work and answers once the work is under way.
const scenarios = {
  'a Test playback': async ({ session, listener }) => {
    await send(session, [['play_macro', { events: pointerMacro() }]]);
    await inputArrives(listener);
  },
  'a drag playback': async ({ session, listener }) => {
    await send(session, [['play_macro', { events: dragMacro() }]]);
    await inputArrives(listener);
  },
  'queued pointer commands': async ({ session, listener }) => {
    const moves = [];
    for (let i = 0; i < 12000; i++) moves.push(['move_mouse', { x: 300 + (i % 200), y: 300 + (i % 150) }]);
    await send(session, moves);
    await inputArrives(listener);
  },
  'a recording being stopped': async ({ call, session }) => {
    await call('start_recording');
    // The user's clicks, on the bare screen beside the windows; the stop then captures their elements.
    for (const [x, y] of [[1270, 1010], [1260, 1000], [1250, 990]])
      execFileSync('xdotool', ['mousemove', String(x), String(y), 'click', '1']);
    await send(session, [['stop_recording', {}]]);
    await sleep(20);
  },
  'a keep-awake whose screen saver never answers': async ({ call, listener, screenSaver }) => {
    await call('start_keep_awake', {
      config: {
        duration: { type: 'untilStopped' },
        useMouseMovement: true,
        useCaffeinate: true,
        movementIntervalSecs: 0,
        movementDistancePx: 20,
      },
    });
    assert.deepEqual(screenSaver.lines, ['Inhibit'], 'the keep-awake holds the stand-in service');
    await inputArrives(listener);
  },
};

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-'));
const env = { ...process.env, XDG_DATA_HOME: data };
const screenSaver = startHelper(screenSaverBinary);
await waitFor('the stand-in screen saver', () => (screenSaver.ready ? true : undefined));
let failed = false;
for (const [what, start] of Object.entries(scenarios)) {
  for (const [how, arm] of Object.entries(quitWays)) {
    let session;
    let listener;
    try {
      session = await WebDriverSession.start({ binary, env });
      const main = await waitFor('the main page', async () => (await session.findPage('index.html')) ?? undefined);
      await session.switchTo(main);
      const { call } = pageActions(session);
      await call('initialize_automation_engine');
      const pid = await waitFor('the application process', () => session.applicationPid() ?? undefined);

      listener = startHelper(listenerBinary);
      await waitFor('the input listener', () => (listener.ready ? true : undefined));
      screenSaver.lines.length = 0;
      await start({ call, session, listener, screenSaver });
      const quit = await arm(pid);

      const quitAt = now();
      quit();
      await waitFor('the process to exit', () => (isAlive(pid) ? undefined : true), 5000);
      const exitedAfter = now() - quitAt;
      await sleep(300); // anything still on its way to the server arrives meanwhile
      const times = inputTimes(listener);
      // The quit itself lets go of what is held, once the loop has taken the quit: a release may come later.
      const late = listener.lines
        .filter((line) => !line.startsWith('release '))
        .map((line) => Number(line.split(' ')[1]))
        .filter((at) => at > quitAt + 100)
        .map((at) => `${(at - quitAt).toFixed(0)} ms`);
      const last = times.length ? `${(Math.max(...times) - quitAt).toFixed(0)} ms` : 'none';
      console.log(
        `e2e quit by ${how} during ${what}: exited after ${exitedAfter.toFixed(0)} ms; ${times.length} events, ` +
          `the last at ${last} from the quit`,
      );
      assert.ok(exitedAfter < 1000, `quit by ${how} during ${what}: exited after ${exitedAfter.toFixed(0)} ms`);
      assert.deepEqual(late, [], `quit by ${how} during ${what}: no input but releases later than 100 ms after the quit`);
      const presses = listener.lines.filter((line) => line.startsWith('press ')).length;
      const releases = listener.lines.filter((line) => line.startsWith('release ')).length;
      assert.equal(releases, presses, `quit by ${how} during ${what}: every press is released`);
      if (what.includes('keep-awake'))
        assert.deepEqual(screenSaver.lines, ['Inhibit', 'UnInhibit'], 'the release was sent all the same');
    } catch (error) {
      failed = true;
      console.error(error);
    } finally {
      if (listener) listener.child.kill('SIGTERM');
      if (session && !(await closeCleanly(session))) failed = true;
    }
  }
}
screenSaver.child.kill('SIGTERM');
rmSync(data, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
