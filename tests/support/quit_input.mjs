// What the quit tests and the quit benchmark share: helper programs that print "ready" and then one line per
// thing they saw, the long drag a quit cuts short, and the input an X listener saw after a quit.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { WebDriverSession, pageActions, waitFor } from './webdriver.mjs';

// CLOCK_MONOTONIC in milliseconds, the input listener's clock.
export const now = () => Number(process.hrtime.bigint()) / 1e6;

// A helper program that prints "ready" once it is listening, then one line per thing it saw.
export function startHelper(path) {
  const child = spawn(path, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const state = { child, ready: false, lines: [] };
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'ready') state.ready = true;
    else state.lines.push(line);
  });
  return state;
}

// The listener's lines are "<press|release|motion> <arrival> <at the server>"; an input's time is when the
// server processed it.
const serverTime = (line) => Number(line.split(' ')[2]);
export const inputTimes = (listener) => listener.lines.map(serverTime);

// When each input but a release happened, in ms after `quitAt`, for those later than `allowedMs`: the quit
// itself lets go of what is held, so a release may come later.
export const inputLaterThan = (listener, quitAt, allowedMs) =>
  listener.lines
    .filter((line) => !line.startsWith('release '))
    .map((line) => serverTime(line) - quitAt)
    .filter((after) => after > allowedMs);

// A 30 s drag: button 1 pressed, then held through pointer moves `spacing` seconds apart, released only at the
// end; on the bare screen below the main window, since a drag is never posted onto Pelliquart's own windows.
export function dragMacro(spacing = 0.05) {
  const events = [{ time: 0, type: 1, x: 300, y: 930, clickType: 'left', clickCount: 1 }];
  for (let i = 1; i * spacing < 30; i++)
    events.push({ time: i * spacing, type: 6, x: 300 + (i % 200), y: 930 + (i % 80) });
  events.push({ time: 30, type: 2, x: 300, y: 930, clickType: 'left', clickCount: 1 });
  return events;
}

// Starts the application with its engine initialised, and the input listener. `opened` takes the session and
// the listener as soon as each exists, so that the caller closes them whatever fails after. Answers the page's
// call and the application's process id.
export async function openWithListener({ binary, env, listenerBinary }, opened) {
  const session = await WebDriverSession.start({ binary, env });
  opened.session = session;
  const main = await waitFor('the main page', async () => (await session.findPage('index.html')) ?? undefined);
  await session.switchTo(main);
  const { call } = pageActions(session);
  await call('initialize_automation_engine');
  const pid = await waitFor('the application process', () => session.applicationPid() ?? undefined);
  const listener = startHelper(listenerBinary);
  opened.listener = listener;
  await waitFor('the input listener', () => (listener.ready ? true : undefined));
  return { call, pid };
}
