// The activity view over a large run history: 100,000 finished runs in the store (written straight into its
// database), then, after each page load, the time from the click on Activity to the view painted with its 50 rows.
// Figures only; no pass or fail.
// Usage: node activity_view_bench.mjs <pelliquart executable> [rounds]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { WebDriverSession, invokeScript, sleep, waitFor } from '../../tests/support/webdriver.mjs';

const [binary, roundsText = '5'] = process.argv.slice(2);
if (!binary) {
  console.error('usage: activity_view_bench.mjs <pelliquart executable> [rounds]');
  process.exit(2);
}
const rounds = Number(roundsText);
const ROWS = 100_000;

// One transaction of generated rows, as the store writes them (RFC 3339 UTC texts, whole-second durations).
const FILL = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
statuses = ['completed', 'stopped', 'error']
def row(i):
    start = 1765000000 + i * 60
    def text(t):
        import time
        return time.strftime('%Y-%m-%dT%H:%M:%S+00:00', time.gmtime(t))
    status = statuses[i % 3]
    return (f'{i:08d}-0000-4000-8000-000000000000', text(start), text(start + 42), 42, 1 + i % 5, status,
            'Element "OK" not found' if status == 'error' else None, 0)
with db:
    db.executemany('INSERT INTO run_history VALUES (?, ?, ?, ?, ?, ?, ?, ?)', (row(i) for i in range(int(sys.argv[2]))))
print(db.execute('SELECT count(*) FROM run_history').fetchone()[0])
`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const data = mkdtempSync(join(tmpdir(), 'pelliquart-bench-activity-'));
let session;
try {
  session = await WebDriverSession.start({ binary, env: { ...process.env, XDG_DATA_HOME: data } });
  const main = await waitFor('the main page', () => session.findPage('index.html').then((handle) => handle ?? undefined), 30000);
  await session.switchTo(main);
  const call = async (cmd, args = {}) => {
    const answer = await session.executeAsync(invokeScript, [cmd, args], 120000);
    if (answer.err) throw new Error(`${cmd}: ${answer.err}`);
    return answer.ok;
  };
  await waitFor('the bridge', () => call('get_first_launch_completed').then(() => true).catch(() => undefined), 30000);
  await call('set_first_launch_completed', { completed: true });
  const database = join(data, 'com.pelliquart.app', 'pelliquart.db');
  await waitFor('the store', () => (existsSync(database) ? true : undefined), 30000);
  const stored = execFileSync('python3', ['-c', FILL, database, String(ROWS)], { encoding: 'utf8', timeout: 120000 }).trim();

  const times = [];
  for (let round = 0; round < rounds; round++) {
    await session.execute('location.reload(); return null');
    await sleep(300);
    await waitFor('the shell', async () => ((await session.execute(`return !!document.querySelector('[data-nav="activity"]') && document.querySelectorAll('[role="dialog"]').length === 0`).catch(() => false)) ? true : undefined), 30000);
    await sleep(500);
    const elapsed = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const start = performance.now();
      document.querySelector('[data-nav="activity"]').click();
      const check = () => {
        if (document.querySelectorAll('.activity-row:not(.activity-row--placeholder)').length >= 50) {
          // The frame with the rows paints after this callback; a task queued now runs once it has.
          requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
        } else requestAnimationFrame(check);
      };
      check();`, [], 60000);
    times.push(elapsed);
    await session.execute(`document.querySelector('[data-nav="home"]').click(); return null`);
  }
  console.log(`activity view: ${stored} runs in the store, ${rounds} page loads`);
  console.log(`  click on Activity -> 50 rows painted: median ${median(times).toFixed(0)} ms, min ${Math.min(...times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms (goal <= 300 ms)`);
} finally {
  if (session) await session.close();
  rmSync(data, { recursive: true, force: true });
}
