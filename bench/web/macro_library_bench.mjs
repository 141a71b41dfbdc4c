// The macro library page with a full library: 128 macros of 2,000 events each (every event also in a step).
// Prints the time from the load answer reaching the page to the macros view painted with every card, and from
// one library edit (a card's activation flipped) to its save handed to the bridge. Figures only; no pass or fail.
// Usage: node macro_library_bench.mjs <pelliquart executable> [rounds]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { WebDriverSession, invokeScript, sleep, waitFor } from '../../tests/support/webdriver.mjs';

const [binary, roundsText = '5'] = process.argv.slice(2);
if (!binary) {
  console.error('usage: macro_library_bench.mjs <pelliquart executable> [rounds]');
  process.exit(2);
}
const rounds = Number(roundsText);
const MACROS = 128;
const EVENTS = Number(process.env.BENCH_EVENTS ?? 2000);
const LOAD_ANSWER_MARK = 'pelliquart:app-state-load-answer';
const SAVE_SENT_MARK = 'pelliquart:app-state-save-sent';

function library() {
  const macros = [];
  for (let m = 0; m < MACROS; m++) {
    const events = [];
    for (let e = 0; e < EVENTS; e++) {
      events.push({ time: e * 0.05, type: e % 2 ? 11 : 10, x: 100 + (e % 50), y: 200, clickType: null, keyCode: e % 40, flags: e % 7 ? null : ['shift'] });
    }
    const groupedEvents = [];
    for (let g = 0; g < EVENTS / 20; g++) {
      const slice = events.slice(g * 20, g * 20 + 20);
      groupedEvents.push({
        id: `m${m}-g${g}`,
        type: 'keystroke_sequence',
        summary: `Type step ${g}`,
        startTime: slice[0].time,
        endTime: slice[slice.length - 1].time,
        events: slice,
        eventIndices: slice.map((_, index) => g * 20 + index),
      });
    }
    macros.push({ id: `macro-${m}`, name: `Macro ${m + 1}`, colorId: 'peach', colorHex: '#FF825F', iconId: 'bolt', active: true, order: m, rawEvents: events, groupedEvents });
  }
  const settings = { runDuration: '07:00:00', interactionInterval: '00:30:00', randomInteractions: false, notificationsEnabled: true, countdownSecs: 5, lastRunTimestamp: null, nextRunTimestamp: null };
  return { macros, settings, window: null };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const data = mkdtempSync(join(tmpdir(), 'pelliquart-bench-'));
let session;
try {
  session = await WebDriverSession.start({ binary, env: { ...process.env, XDG_DATA_HOME: data } });
  const main = await waitFor('the main page', () => session.findPage('index.html').then((handle) => handle ?? undefined), 30000);
  await session.switchTo(main);
  // Storing 48 MB through the driver outlasts the driver's default script time on a busy machine.
  await session.command('POST', '/timeouts', { script: 120000 });
  const call = async (cmd, args = {}) => {
    const answer = await session.executeAsync(invokeScript, [cmd, args], 120000);
    if (answer.err) throw new Error(`${cmd}: ${answer.err}`);
    return answer.ok;
  };
  await waitFor('the macro library loaded', async () => ((await session.execute(`return performance.getEntriesByName('${LOAD_ANSWER_MARK}').length`)) ? true : undefined), 30000);
  await call('set_first_launch_completed', { completed: true });
  const state = library();
  const bytes = JSON.stringify(state).length;
  await call('save_app_state', { state });

  const loadToPaint = [];
  const editToSave = [];
  for (let round = 0, attempts = 0; round < rounds; round++, attempts++) {
    // The old document is marked, so that a probe before the reload has replaced it waits instead of counting.
    await session.execute('window.__benchStale = true; location.reload(); return null');
    await sleep(200);
    // On the macros view before the answer arrives; a round where the answer won the race gives no load figure
    // (a busy machine can make every round such a round), only its edit figure.
    const early = await waitFor('the sidebar', async () => session.execute(`
      const item = document.querySelector('[data-nav="macros"]');
      if (!item || window.__benchStale) return undefined;
      item.click();
      const early = performance.getEntriesByName('${LOAD_ANSWER_MARK}').length === 0;
      window.__benchPaint = new Promise((resolve) => {
        const check = () => {
          if (document.querySelectorAll('.macro-card--sortable').length >= ${MACROS}) {
            // The frame with the cards paints after this callback; a task queued now runs once it has.
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
          } else requestAnimationFrame(check);
        };
        check();
      });
      return early;`).then(
        // A script that ran while the reload replaced its document answers null: probe again.
        (value) => (typeof value === 'boolean' ? value : undefined),
        () => undefined,
      ), 120000);
    const paint = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      if (!window.__benchPaint) return done(null);
      window.__benchPaint.then((painted) => done({ painted, answer: performance.getEntriesByName('${LOAD_ANSWER_MARK}')[0].startTime }));`, [], 120000);
    // A document that replaced the probed one (a reload that came late) has no probe: the round is done again.
    if (paint === null && attempts < rounds * 4) {
      round--;
      continue;
    }
    if (early) loadToPaint.push(paint.painted - paint.answer);
    await sleep(1500); // the save that follows a load goes out first

    const edit = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const before = performance.getEntriesByName('${SAVE_SENT_MARK}').length;
      const card = document.querySelector('.macro-card--sortable');
      const start = performance.now();
      card.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
      const wait = () => {
        const marks = performance.getEntriesByName('${SAVE_SENT_MARK}');
        if (marks.length > before) done(marks[marks.length - 1].startTime - start);
        else setTimeout(wait, 1);
      };
      wait();`, [], 60000);
    editToSave.push(edit);
    await sleep(1500);
  }
  const format = (values) => values.length === 0 ? 'no round (the answer always came first)' : `median ${median(values).toFixed(0)} ms, min ${Math.min(...values).toFixed(0)} ms, max ${Math.max(...values).toFixed(0)} ms`;
  console.log(`macro library: ${MACROS} macros x ${EVENTS} events, state ${(bytes / 1e6).toFixed(1)} MB of JSON, ${rounds} rounds`);
  console.log(`  load answer -> macros view painted: ${format(loadToPaint)} (goal <= 500 ms)`);
  console.log(`  library edit -> save sent:           ${format(editToSave)} (goal <= 250 ms; library edits are not debounced)`);
  console.log(`row: library edit -> save sent, ${MACROS} x ${EVENTS.toLocaleString('en')} (page) | median ${median(editToSave).toFixed(0)} ms | goal <= 250 ms`);
} finally {
  if (session) await session.close();
  rmSync(data, { recursive: true, force: true });
}
