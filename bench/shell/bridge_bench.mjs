// Bridge round trip on the real executable: from the main page, 1,000 trivial invokes one after another
// through the message handler the pages' bridge uses, timed in the page. Prints p50 and p99; passes or fails
// nothing. Usage: node bridge_bench.mjs <pelliquart executable>
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { WebDriverSession, waitFor } from '../../tests/support/webdriver.mjs';

const [binary] = process.argv.slice(2);
const count = 1000;

// The page's clock ticks in whole milliseconds, so calls are timed in groups of ten: each group's mean is one
// sample at 0.1 ms resolution. Answers the sorted samples and the mean over all calls, in milliseconds.
const measure = `
  const [cmd, args, count, done] = arguments;
  const handler = window.webkit.messageHandlers.pelliquart;
  const message = JSON.stringify({ cmd, args });
  const group = 10;
  (async () => {
    for (let i = 0; i < 50; i++) await handler.postMessage(message);
    const samples = [];
    const begin = performance.now();
    for (let i = 0; i < count / group; i++) {
      const start = performance.now();
      for (let j = 0; j < group; j++) JSON.parse(await handler.postMessage(message));
      samples.push((performance.now() - start) / group);
    }
    const mean = (performance.now() - begin) / count;
    samples.sort((a, b) => a - b);
    done({ samples, mean });
  })().catch((error) => done(String(error)));
`;

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

const data = mkdtempSync(join(tmpdir(), 'pelliquart-bench-'));
let session;
try {
  session = await WebDriverSession.start({ binary, env: { ...process.env, XDG_DATA_HOME: data } });
  // The main page is ready once the splash has handed over, as the end-to-end tests wait for it.
  const main = await waitFor(
    'the main page to take over from the splash',
    async () =>
      (await session.findPage('splash.html')) === null ? ((await session.findPage('index.html')) ?? undefined) : undefined,
    30000,
  );
  await session.switchTo(main);
  for (const [cmd, args, what] of [
    ['plugin:app|version', {}, 'shell operation (checked, answered on the main thread)'],
    ['get_device_name', {}, 'back-end command (dispatcher, inline)'],
  ]) {
    const result = await session.executeAsync(measure, [cmd, args, count]);
    if (typeof result === 'string') throw new Error(`${cmd}: ${result}`);
    const { samples, mean } = result;
    console.log(
      `bridge round trip, ${count} x ${cmd} [${what}]: mean ${mean.toFixed(3)} ms, ` +
        `p50 ${percentile(samples, 50).toFixed(2)} ms, p99 ${percentile(samples, 99).toFixed(2)} ms ` +
        `(means of groups of 10; goal p50 <= 0.3 ms)`,
    );
  }
} finally {
  if (session) await session.close();
  rmSync(data, { recursive: true, force: true });
}
