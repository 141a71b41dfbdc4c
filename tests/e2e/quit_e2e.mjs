// End-to-end: quitting stops all input at once. The real executable plays a 30 s macro of pointer moves as the
// macro editor's Test playback does; the application is then quit, once through the menu's Quit action over
// the session bus and once by SIGTERM. Each time the process must have exited within 1 s, and an input
// listener of the test's own (XRecord) must see no input later than 100 ms after the quit.
// Usage: node quit_e2e.mjs <pelliquart executable> <input listener>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { WebDriverSession, closeCleanly, isAlive, pageActions, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, listenerBinary] = process.argv.slice(2);
if (!binary || !listenerBinary) {
  console.error('usage: quit_e2e.mjs <pelliquart executable> <input listener>');
  process.exit(2);
}

// CLOCK_MONOTONIC in milliseconds, the listener's clock.
const now = () => Number(process.hrtime.bigint()) / 1e6;

function startListener() {
  const child = spawn(listenerBinary, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const state = { child, ready: false, motions: [] };
  createInterface({ input: child.stdout }).on('line', (line) => {
    const [kind, at] = line.split(' ');
    if (kind === 'ready') state.ready = true;
    else state.motions.push({ kind, at: Number(at) });
  });
  return state;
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

const quitBy = {
  menu: () =>
    execFileSync('gdbus', [
      'call', '--session', '--dest', 'com.pelliquart.app', '--object-path', '/com/pelliquart/app',
      '--method', 'org.gtk.Actions.Activate', 'quit', '[]', '{}',
    ], { stdio: 'ignore', timeout: 5000 }),
  sigterm: (pid) => process.kill(pid, 'SIGTERM'),
};

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-'));
const env = { ...process.env, XDG_DATA_HOME: data };
const events = pointerMacro();
let failed = false;
for (const [how, quit] of Object.entries(quitBy)) {
  let session;
  let listener;
  try {
    session = await WebDriverSession.start({ binary, env });
    const main = await waitFor('the main page', async () => (await session.findPage('index.html')) ?? undefined);
    await session.switchTo(main);
    const { call } = pageActions(session);
    await call('initialize_automation_engine');
    const pid = await waitFor('the application process', () => session.applicationPid() ?? undefined);

    listener = startListener();
    await waitFor('the input listener', () => (listener.ready ? true : undefined));
    // The Test playback: the page's call stays pending for the whole macro, so it is not awaited here.
    await session.execute(
      `window.webkit.messageHandlers.pelliquart.postMessage(JSON.stringify({ cmd: 'play_macro', args: { events: arguments[0] } })).catch(() => {});
       return null;`,
      [events],
    );
    await waitFor('the playback moving the pointer', () => (listener.motions.length >= 10 ? true : undefined));

    const quitAt = now();
    quit(pid);
    await waitFor('the process to exit', () => (isAlive(pid) ? undefined : true), 5000);
    const exitedAfter = now() - quitAt;
    await sleep(500); // anything still on its way to the server arrives meanwhile
    const late = listener.motions.filter((motion) => motion.at > quitAt + 100);
    console.log(`e2e quit by ${how}: exited after ${exitedAfter.toFixed(0)} ms; ${listener.motions.length} events, ${late.length} later than 100 ms after the quit`);
    assert.ok(exitedAfter < 1000, `quit by ${how}: the process exited after ${exitedAfter.toFixed(0)} ms`);
    assert.deepEqual(late, [], `quit by ${how}: no input later than 100 ms after the quit`);
  } catch (error) {
    failed = true;
    console.error(error);
  } finally {
    if (listener) listener.child.kill('SIGTERM');
    if (session && !(await closeCleanly(session))) failed = true;
  }
}
rmSync(data, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
