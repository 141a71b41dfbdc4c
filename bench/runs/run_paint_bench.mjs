// Paint latency of a run's step events on the real executable: a run of one macro with 1,000 pointer moves
// 2 ms apart, started from the dashboard (countdown 1 s, so the start dialog's closing is not inside the run)
// with the mini player shown. For every `run-macro-step` event, the time
// from its sending to the moment both the dashboard and the mini player have painted a frame after it. The
// sending moment is the earlier of its first arrival in either page and its due time in the playback (the
// macro's start as the pages saw it, plus the event's offset), so a backlog in delivery is counted, not hidden.
// Prints p50, p99 and the events each page missed; passes or fails nothing.
// Usage: node run_paint_bench.mjs <pelliquart executable>
import { waitFor } from '../../tests/support/webdriver.mjs';
import { openMainPage, ringLabel, showBenchMacro } from './main_page_app.mjs';

const [binary] = process.argv.slice(2);
if (!binary) {
  console.error('usage: run_paint_bench.mjs <pelliquart executable>');
  process.exit(2);
}
const STEPS = 1000;
const SPACING_S = 0.002;

// In each page: the arrival of every step event and of the macro's start, and the end of the first frame painted
// after it (a message posted from the frame's callback is handled once that frame's rendering is done).
const instrument = `
  const probe = { steps: {}, started: null, pending: [], frameRequested: false };
  window.__benchProbe = probe;
  const clock = () => performance.timeOrigin + performance.now();
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const painted = clock();
    for (const current of probe.pending) probe.steps[current].painted = painted;
    probe.pending = [];
  };
  const receive = window.__pelliquartReceiveEvent;
  window.__pelliquartReceiveEvent = (name, payload) => {
    const arrived = clock();
    const result = receive && receive(name, payload);
    if (name === 'run-macro-started' && probe.started === null) probe.started = arrived;
    if (name === 'run-macro-step') {
      probe.steps[payload.current] = { arrived, painted: null };
      probe.pending.push(payload.current);
      requestAnimationFrame(() => channel.port2.postMessage(null));
    }
    return result;
  };
  return null;`;

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

const app = await openMainPage(binary);
const { session, main, call } = app;
try {
  const label = () => ringLabel(session);
  await showBenchMacro(app, { id: 'm-fast', name: 'Fast', steps: STEPS, spacing: SPACING_S });
  const mini = await waitFor('the mini player page', async () => (await session.findPage('miniplayer.html')) ?? undefined);
  await session.switchTo(mini);
  await session.execute(instrument);
  await session.switchTo(main);
  await session.execute(instrument);

  const clickButton = (label) =>
    session.execute(
      `const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
       if (!b) return false; b.click(); return true;`,
      [label],
    );
  if (!(await clickButton('Start Run')) || !(await clickButton('Start now'))) throw new Error('could not start the run');
  // The label reads "Ready" until the back end's first countdown tick arrives, so only a "Ready" seen after
  // the run began means that it ended.
  await waitFor('the run to begin', async () => ((await label()) !== 'Ready' ? true : undefined));
  await waitFor('the run to complete', async () => {
    const label = await session.execute(`return document.querySelector('.countdown-ring__label')?.textContent ?? null`);
    if (label === 'Ready') {
      const toasts = await session.execute(`return [...document.querySelectorAll('.toast__text')].map((t) => t.textContent)`);
      throw new Error(`the run ended without completing: ${JSON.stringify(toasts)}`);
    }
    return label === 'Completed' ? true : undefined;
  }, 60000);
  // The last steps' frames come a moment after the completion.
  await new Promise((resolve) => setTimeout(resolve, 300));
  const read = `return window.__benchProbe;`;
  const mainProbe = await session.execute(read);
  await session.switchTo(mini);
  const miniProbe = await session.execute(read);

  const started = Math.min(mainProbe.started ?? Infinity, miniProbe.started ?? Infinity);
  const latencies = [];
  let incomplete = 0;
  for (let current = 1; current <= STEPS; current++) {
    const a = mainProbe.steps[current];
    const b = miniProbe.steps[current];
    if (!a || !b || a.painted === null || b.painted === null) {
      incomplete++;
      continue;
    }
    const due = started + (current - 1) * SPACING_S * 1000;
    const sent = Math.min(a.arrived, b.arrived, due);
    latencies.push(Math.max(a.painted, b.painted) - sent);
    // BENCH_DETAIL=1 prints each step: delivery delay to the dashboard and the mini player, then their paint delays.
    if (process.env.BENCH_DETAIL) console.log(current, (a.arrived - sent).toFixed(1), (b.arrived - sent).toFixed(1), (a.painted - a.arrived).toFixed(1), (b.painted - b.arrived).toFixed(1));
  }
  latencies.sort((x, y) => x - y);
  const missed = (probe) => STEPS - Object.keys(probe.steps).length;
  console.log(
    `run step to both pages painted, ${STEPS} steps ${SPACING_S * 1000} ms apart: ` +
      `p50 ${percentile(latencies, 50).toFixed(1)} ms, p99 ${percentile(latencies, 99).toFixed(1)} ms, ` +
      `max ${latencies.at(-1).toFixed(1)} ms; events missed: dashboard ${missed(mainProbe)}, mini player ${missed(miniProbe)}; ` +
      `unpainted ${incomplete} (goal p99 <= 50 ms, none missed)`,
  );
  const missedText = missed(mainProbe) + missed(miniProbe) + incomplete > 0 ? `, ${missed(mainProbe) + missed(miniProbe)} missed, ${incomplete} unpainted` : '';
  console.log(
    `row: run step -> both pages painted, p99 (${STEPS.toLocaleString('en')} steps ${SPACING_S * 1000} ms apart) | ` +
      `${percentile(latencies, 99).toFixed(0)} ms${missedText} | goal <= 50 ms`,
  );
} finally {
  await app.close();
}
