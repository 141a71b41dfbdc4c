// Input after a quit on a loaded machine: the real executable plays a long, dense drag, every hardware thread is kept
// busy by a burner process, and the user quits from the menu (its Quit action over the session bus, as a
// desktop tool sends it) or the tray (a click on its quit entry, as a panel sends it). An input listener of its
// own (XRecord, on its own X connection) stamps every event the X server processes; the figure is how long
// after the quit the last input but a release arrived, the latest over the rounds. Prints figures only.
// Usage: node quit_input_bench.mjs <pelliquart executable> <input listener> <prepared bus call> [rounds]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { join } from 'node:path';
import { dragMacro, inputLaterThan, now, openWithListener } from '../../tests/support/quit_input.mjs';
import { quitWays } from '../../tests/support/quit_ways.mjs';
import { closeCleanly, isAlive, sleep, waitFor } from '../../tests/support/webdriver.mjs';

const [binary, listenerBinary, busCall, roundsText] = process.argv.slice(2);
if (!binary || !listenerBinary || !busCall) {
  console.error('usage: quit_input_bench.mjs <pelliquart executable> <input listener> <prepared bus call> [rounds]');
  process.exit(2);
}
process.env.PELLIQUART_BUS_CALL = busCall;
const rounds = Number(roundsText ?? 6);
const GOAL_MS = 100;
// 200 moves a second: input that goes on after the quit shows in the count of its events.
const DRAG_SPACING_S = 0.005;

// One busy loop per hardware thread, for as long as the round lasts.
function startBurners() {
  return Array.from({ length: availableParallelism() }, () =>
    spawn('/bin/sh', ['-c', 'while :; do :; done'], { stdio: 'ignore' }),
  );
}

function stopBurners(burners) {
  for (const burner of burners) burner.kill('SIGKILL');
}

// One round: the drag under way with every core busy, then the quit; answers how long after the quit the last
// input but a release arrived (0 when none came after it) and how many such events came after it.
async function round(how, data) {
  const opened = {};
  let burners = [];
  try {
    const env = { ...process.env, XDG_DATA_HOME: data };
    const { pid } = await openWithListener({ binary, env, listenerBinary }, opened);
    const { session, listener } = opened;
    const quit = await quitWays[how](pid);

    burners = startBurners();
    await session.execute(
      `window.webkit.messageHandlers.pelliquart.postMessage(JSON.stringify({ cmd: 'play_macro', args: arguments[0] }))
         .catch(() => {});
       return null;`,
      [{ events: dragMacro(DRAG_SPACING_S) }],
    );
    await waitFor('the drag under way', () => (listener.lines.length >= 10 ? true : undefined), 30000);
    await sleep(500); // the burners have the cores by now

    const quitAt = now();
    quit();
    await waitFor('the process to exit', () => (isAlive(pid) ? undefined : true), 10000);
    stopBurners(burners);
    burners = [];
    await sleep(300); // anything still on its way to the server arrives meanwhile
    const after = inputLaterThan(listener, quitAt, 0);
    return { last: after.length ? Math.max(...after) : 0, count: after.length };
  } finally {
    stopBurners(burners);
    if (opened.listener) opened.listener.child.kill('SIGTERM');
    if (opened.session) await closeCleanly(opened.session);
  }
}

const data = mkdtempSync(join(tmpdir(), 'pelliquart-quit-bench-'));
let failed = false;
try {
  for (const how of ['menu', 'tray']) {
    const results = [];
    for (let index = 0; index < rounds; index++) results.push(await round(how, data));
    const lasts = results.map((result) => result.last);
    const worst = Math.max(...lasts);
    const over = lasts.filter((last) => last > GOAL_MS).length;
    console.log(
      `quit by ${how} during a drag, ${availableParallelism()} burners: last input after the quit per round ` +
        `${lasts.map((last) => last.toFixed(0)).join(', ')} ms; events after it ` +
        `${results.map((result) => result.count).join(', ')}`,
    );
    console.log(
      `row: input after the ${how === 'menu' ? "menu's" : "tray's"} Quit, drag playing, every core busy ` +
        `(latest of ${rounds}) | ${worst.toFixed(0)} ms (${over} of ${rounds} rounds over ${GOAL_MS} ms) | ` +
        `goal no input later than ${GOAL_MS} ms after the quit`,
    );
  }
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
