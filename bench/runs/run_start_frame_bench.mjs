// What the main page's web process spends on a run's start, in CPU time, which a busy machine disturbs far less
// than the wall-clock figures of run_paint_bench.mjs. The dashboard is brought to a counting-down run, then it is
// handed the events that start the run's first macro (run-started, run-macro-started and the back end's notice),
// and the CPU time of the web process's main thread is read from before them to the end of the frame painted
// after the next one. The main page and the mini player share that process, so this frame is what the first
// step events of a run wait behind. Also measured: the start of a countdown with no run before it (the time
// fields turn disabled), the first macro's start without its notice and the notice alone, and a repaint of the
// whole window, for scale. Prints median and minimum per case over the rounds; passes or fails nothing.
// Usage: node run_start_frame_bench.mjs <pelliquart executable> [rounds]
import { readFileSync } from 'node:fs';
import { processTree, sleep } from '../../tests/support/webdriver.mjs';
import { openMainPage, showBenchMacro } from './main_page_app.mjs';

const [binary, roundsText = '7'] = process.argv.slice(2);
if (!binary) {
  console.error('usage: run_start_frame_bench.mjs <pelliquart executable> [rounds]');
  process.exit(2);
}
const ROUNDS = Number(roundsText);

// Delivers the given events (or repaints the whole window) at the start of a frame, as the native side's
// deliveries land between frames, and answers once the frame after the next one has been painted: a message
// posted from a frame callback is handled after that frame's rendering.
const deliver = `
  const [events, done] = arguments;
  requestAnimationFrame(() => {
    for (const [name, payload] of events) {
      if (name === 'repaint-window') document.body.style.color = document.body.style.color ? '' : 'rgb(250 250 250)';
      else window.__pelliquartReceiveEvent(name, payload);
    }
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done(null);
      channel.port2.postMessage(null);
    });
  });`;

const macro = { macroId: 'm-bench', macroName: 'Bench' };
const cases = {
  'countdown starts (fields disabled)': { before: [], events: [['run-countdown-tick', { seconds: 1 }]] },
  'first macro starts after the countdown': {
    before: [['run-countdown-tick', { seconds: 1 }]],
    events: [
      ['run-started', { totalIterations: 1 }],
      ['run-macro-started', macro],
      ['app-notification', { title: "Running 'Bench'", body: 'Automation is now executing' }],
    ],
  },
  // The first macro's start split into the run's own change and the notice's toast, to tell which one grows.
  'first macro starts, without its notice': {
    before: [['run-countdown-tick', { seconds: 1 }]],
    events: [
      ['run-started', { totalIterations: 1 }],
      ['run-macro-started', macro],
    ],
  },
  'the notice alone': {
    before: [],
    events: [['app-notification', { title: "Running 'Bench'", body: 'Automation is now executing' }]],
  },
  'whole window repainted': { before: [], events: [['repaint-window', null]] },
};

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

const app = await openMainPage(binary);
const { session } = app;
try {
  await showBenchMacro(app, { id: 'm-bench', name: 'Bench', steps: 1000, spacing: 0.002 });

  // The main thread of a web process has the process's id; the application's pages share one such process.
  const webProcesses = processTree(process.pid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  if (webProcesses.length === 0) throw new Error('no web process found');
  const cpuMs = () =>
    webProcesses.reduce((sum, pid) => {
      try {
        return sum + Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
      } catch {
        return sum;
      }
    }, 0);

  const results = Object.fromEntries(Object.keys(cases).map((name) => [name, []]));
  for (let round = 0; round < ROUNDS; round++) {
    for (const [name, { before, events: caseEvents }] of Object.entries(cases)) {
      if (before.length > 0) {
        await session.executeAsync(deliver, [before]);
        await sleep(400);
      }
      const start = cpuMs();
      await session.executeAsync(deliver, [caseEvents]);
      results[name].push(cpuMs() - start);
      // Back to an idle dashboard with no notices before the next case.
      await session.executeAsync(deliver, [[['run-stopped', {}]]]);
      await session.execute(`for (const b of document.querySelectorAll('.toast__close')) b.click(); return null;`);
      await sleep(400);
    }
  }
  for (const [name, values] of Object.entries(results)) {
    console.log(
      `web process CPU, ${name}: median ${median(values).toFixed(1)} ms, min ${Math.min(...values).toFixed(1)} ms ` +
        `over ${values.length} rounds, from the events to the end of the frame after the next`,
    );
  }
} finally {
  await app.close();
}
