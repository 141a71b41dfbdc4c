// End-to-end: quitting stops all input at once and ends the process within a second, whatever is under way.
// The real executable is quit in each of the ways of quit_ways.mjs, each during a Test playback (a 30 s macro
// of pointer moves), a drag playback (button 1 held), pointer commands queued on the workers, a recording
// whose stop is under way, and a keep-awake whose screen-saver service never answers its release (a stand-in
// of the test's own). Each time the process must have exited within 1 s, and an input listener of the test's
// own (XRecord) must see no input but releases later than 100 ms after the quit, and every press released.
// Usage: node quit_e2e.mjs <pelliquart executable> <input listener> <silent screen saver>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { dragMacro, inputLaterThan, inputTimes, now, openWithListener, startHelper } from '../support/quit_input.mjs';
import { quitWays } from '../support/quit_ways.mjs';
import { closeCleanly, isAlive, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, listenerBinary, screenSaverBinary] = process.argv.slice(2);
if (!binary || !listenerBinary || !screenSaverBinary) {
  console.error('usage: quit_e2e.mjs <pelliquart executable> <input listener> <silent screen saver>');
  process.exit(2);
}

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
    const opened = {};
    try {
      const { call, pid } = await openWithListener({ binary, env, listenerBinary }, opened);
      const { session, listener } = opened;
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
      const late = inputLaterThan(listener, quitAt, 100).map((after) => `${after.toFixed(0)} ms`);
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
      if (opened.listener) opened.listener.child.kill('SIGTERM');
      if (opened.session && !(await closeCleanly(opened.session))) failed = true;
    }
  }
}
screenSaver.child.kill('SIGTERM');
rmSync(data, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
