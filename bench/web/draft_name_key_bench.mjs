// A key typed into the name of an editor that holds a 20 MB draft of unsaved recorded steps (restored from the
// recovery offer): the time from the key's input event to the frame after it painted, with the effects that the
// key started (the draft's change handed to the back end among them) run. Figures only; no pass or fail.
// Usage: node draft_name_key_bench.mjs <pelliquart executable> [keys]
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MainPage } from '../../tests/support/main_page.mjs';
import { waitFor } from '../../tests/support/webdriver.mjs';

const [binary, keysText = '20'] = process.argv.slice(2);
if (!binary) {
  console.error('usage: draft_name_key_bench.mjs <pelliquart executable> [keys]');
  process.exit(2);
}
const keys = Number(keysText);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// About 20 MB of JSON: one recording of pointer moves, every event also in its step.
function draft() {
  const moves = Array.from({ length: 100000 }, (_, index) => ({ time: index / 170, type: 5, x: 1000.5 + (index % 300), y: 500.25 + (index % 200), clickType: null, keyCode: null, flags: null }));
  const groupedEvents = [];
  for (let start = 0; start < moves.length; start += 500) {
    const events = moves.slice(start, start + 500);
    groupedEvents.push({ id: `g${start}`, type: 'mouse_movement', summary: `Move the pointer ${start}`, startTime: events[0].time, endTime: events.at(-1).time, events, eventIndices: events.map((_, index) => start + index) });
  }
  return { mode: 'add', draft: { id: 'bench-1', name: 'Long recording', colorId: 'peach', iconId: 'bell', active: true, order: 0, rawEvents: moves, groupedEvents } };
}

const data = mkdtempSync(join(tmpdir(), 'pelliquart-bench-draft-'));
let page;
try {
  page = await MainPage.open({ ...process.env, XDG_DATA_HOME: data }, binary, data);
  await page.completeFirstLaunch();
  const folder = join(data, 'com.pelliquart.app', 'recovery');
  mkdirSync(folder, { recursive: true });
  const file = join(folder, 'unsaved-recording.json');
  writeFileSync(file, JSON.stringify(draft()));
  const bytes = statSync(file).size;
  await page.reload();
  await page.session.command('POST', '/timeouts', { script: 120000 });
  await waitFor('the offer', async () => ((await page.query(`return document.body.innerText.includes('Restore unsaved recording?')`)) ? true : undefined), 120000);
  await page.clickText('Restore');
  const field = 'input[placeholder="Macro name"]';
  await waitFor('the restored editor', async () => ((await page.query(`return document.querySelector('${field}')?.value ?? null`)) === 'Long recording' ? true : undefined), 120000);
  // The restored draft is handed back whole once: that is not a key.
  await new Promise((resolve) => setTimeout(resolve, 3000));

  // Each round waits the same two frames, with a key or without one: the difference is what the key costs. A
  // third kind of round changes the field's text without telling the page (no input event): what its frames cost
  // beyond the frames' wait is the browser's own painting of a changed field, which no page code can save.
  const round = (typed, told = true) =>
    page.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const input = document.querySelector('${field}');
       input.focus();
       const start = performance.now();
       if (${typed}) input.value = input.value + 'x';
       if (${typed && told}) {
         input.dispatchEvent(new InputEvent('input', { bubbles: true, data: 'x', inputType: 'insertText' }));
       }
       // The render paints in the next frame; the effects it started run after that frame.
       const frame = (then) => requestAnimationFrame(() => setTimeout(then, 0));
       frame(() => frame(() => done(performance.now() - start)));`,
      [],
      60000,
    );
  const handled = [];
  const idle = [];
  const untold = [];
  for (let key = 0; key < keys; key++) {
    idle.push(await round(false));
    await new Promise((resolve) => setTimeout(resolve, 50));
    handled.push(await round(true));
    await new Promise((resolve) => setTimeout(resolve, 50));
    untold.push(await round(true, false));
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const cost = median(handled) - median(idle);
  console.log(`draft name key: ${keys} keys into the name of an editor holding ${(bytes / 1e6).toFixed(1)} MB of unsaved steps`);
  console.log(`  key -> two frames later: median ${median(handled).toFixed(1)} ms, max ${Math.max(...handled).toFixed(1)} ms`);
  console.log(`  no key -> two frames later: median ${median(idle).toFixed(1)} ms (the frames' own wait)`);
  console.log(`  text changed, page not told -> two frames later: median ${median(untold).toFixed(1)} ms (the browser's painting of a changed field)`);
  console.log(`  the page's part of a key: ${Math.max(0, median(handled) - median(untold)).toFixed(1)} ms`);
  console.log(`row: key typed into the name, editor holding a ${(bytes / 1e6).toFixed(0)} MB draft (page) | ${Math.max(0, cost).toFixed(1)} ms beyond the frames' wait (key ${median(handled).toFixed(1)} ms, none ${median(idle).toFixed(1)} ms, median) | goal <= 16 ms`);
} finally {
  if (page) await page.close().catch(() => []);
  rmSync(data, { recursive: true, force: true });
}
