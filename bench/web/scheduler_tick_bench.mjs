// One scheduler tick over 1,000 schedules (daily, weekly, weekdays and one-off, a tenth of them due this minute with
// a run under way, so the queue fills too). The page's scheduler module is built by Vite into a temporary folder
// and timed in Node. Figures only; no pass or fail.
// Usage: node scheduler_tick_bench.mjs <web folder> [rounds]
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [web, roundsText = '200'] = process.argv.slice(2);
if (!web) {
  console.error('usage: scheduler_tick_bench.mjs <web folder> [rounds]');
  process.exit(2);
}
const rounds = Number(roundsText);
const SCHEDULES = 1000;
const require = createRequire(join(resolve(web), 'package.json'));
const { build } = await import(pathToFileURL(require.resolve('vite')).href);

const out = mkdtempSync(join(tmpdir(), 'pelliquart-bench-scheduler-'));
try {
  await build({
    root: resolve(web),
    configFile: false,
    logLevel: 'warn',
    build: {
      outDir: out,
      emptyOutDir: true,
      minify: false,
      lib: { entry: join(resolve(web), 'src/main/schedule/schedule_model.ts'), formats: ['es'], fileName: 'schedule_model' },
    },
  });
  const model = await import(pathToFileURL(join(out, 'schedule_model.js')).href);

  const now = new Date(2026, 11, 16, 9, 0, 10);
  const created = new Date(2026, 11, 9, 12).toISOString();
  const recurrences = ['daily', 'weekly', 'weekdays', 'none'];
  const runs = Array.from({ length: SCHEDULES }, (_, i) => ({
    id: `schedule-${i}`,
    title: `Schedule ${i}`,
    macroIds: ['m1', 'm2'],
    startTime: i % 10 === 0 ? '09:00' : `${String(i % 24).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`,
    recurrence: recurrences[i % 4],
    date: '2026-12-16',
    enabled: i % 7 !== 0,
    createdAt: created,
    updatedAt: created,
  }));
  const inputs = { runs, leadMinutes: 30, runState: 'running', actionPending: false };

  const times = [];
  let effects = 0;
  for (let round = 0; round < rounds; round++) {
    const start = performance.now();
    const result = model.tick(model.INITIAL_SCHEDULER_STATE, now, inputs);
    times.push(performance.now() - start);
    effects = result.effects.length;
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(3);
  console.log(`scheduler_tick: ${SCHEDULES} schedules, ${effects} effects per tick; median ${at(0.5)} ms, p95 ${at(0.95)} ms (goal <= 5 ms)`);
} finally {
  rmSync(out, { recursive: true, force: true });
}
