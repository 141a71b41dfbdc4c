// End-to-end: keep-awake from its view on the real executable. Custom duration of one minute with a pointer
// movement every 30 s: the view shows the active panel, the movements count up with the back end's ticks (one at
// once, one 30 s later), and
// keep-awake ends by itself after the minute, the view falling back to its settings. A screenshot of the active
// view goes to the artefact folder.
// Usage: node keep_awake_e2e.mjs <pelliquart executable> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { WebDriverSession, pageActions, sleep, waitFor } from '../support/webdriver.mjs';
import { captureWindow } from '../support/window_capture.mjs';

const [binary, artefacts] = process.argv.slice(2);
if (!binary || !artefacts) {
  console.error('usage: keep_awake_e2e.mjs <pelliquart executable> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let session;
let failed = false;
try {
  session = await WebDriverSession.start({ binary, env });
  const main = await waitFor('the main page', async () => (await session.findPage('index.html')) ?? undefined);
  await session.switchTo(main);
  const { call, text, clickButton } = pageActions(session);
  // Sets a form control as the user would and lets the page hear it.
  const setControl = (selector, value, eventName) =>
    session.execute(
      `const e = document.querySelector(arguments[0]); if (!e) return false;
       e.value = arguments[1]; e.dispatchEvent(new Event(arguments[2], { bubbles: true })); return true;`,
      [selector, value, eventName],
    );

  await call('set_first_launch_completed', { completed: true });
  await session.command('POST', '/refresh', {});
  await waitFor('the sidebar', async () => ((await clickButton('Keep Awake')) ? true : undefined), 20000);
  await waitFor('the keep-awake view', async () => ((await text('.keep-awake h2')) === 'Keep Awake' ? true : undefined));

  assert.ok(await setControl('#keep-awake-duration', 'custom', 'change'));
  await waitFor('the minutes field', async () => ((await text('.keep-awake__custom')) !== null ? true : undefined));
  assert.ok(await setControl('#keep-awake-custom-minutes', '1', 'change'));
  assert.ok(await setControl('#keep-awake-interval', '30', 'input'));
  await waitFor('the interval at 30 s', async () =>
    (await session.execute(`return document.querySelector('.keep-awake__slider-head span').textContent`)) === '30s'
      ? true
      : undefined,
  );

  const started = performance.now();
  assert.ok(await clickButton('Start Keep Awake'));
  await waitFor('the active panel', async () => ((await text('[data-testid="keep-awake-elapsed"]')) !== null ? true : undefined));
  const status = await call('get_keep_awake_status');
  assert.equal(status.active, true);
  assert.deepEqual(status.duration, { type: 'minutes', value: 1 });

  // The first movement is made at once, the next one an interval later.
  await waitFor('the first movement', async () => ((await text('[data-testid="keep-awake-movements"]')) === '1' ? true : undefined));
  await waitFor('the second movement', async () => ((await text('[data-testid="keep-awake-movements"]')) === '2' ? true : undefined), 45000);
  const elapsed = await text('[data-testid="keep-awake-elapsed"]');
  assert.match(elapsed, /^0:(2|3)\d$/, `elapsed ${elapsed}`);
  // The main window among the application's mapped windows: the one that is not the 400 x 52 strip.
  const mainWindow = execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Pelliquart'], { encoding: 'utf8' })
    .split('\n')
    .filter(Boolean)
    .find((id) => Number(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' }).match(/Width:\s+(\d+)/)[1]) > 400);
  // Between two clock ticks, so the capture does not catch a repaint half done.
  await sleep(400);
  await captureWindow(mainWindow, join(artefacts, 'keep-awake-active.png'));

  await waitFor('keep-awake ending by itself', async () => ((await text('[data-testid="keep-awake-elapsed"]')) === null ? true : undefined), 50000);
  const lasted = (performance.now() - started) / 1000;
  assert.ok(lasted >= 55 && lasted < 75, `lasted ${lasted} s`);
  assert.ok(await session.execute(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Start Keep Awake')`));
  assert.equal((await call('get_keep_awake_status')).active, false);
  console.log(`e2e keep-awake: ended by itself after ${lasted.toFixed(1)} s`);
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  if (session) {
    const leftovers = await session.close();
    if (leftovers.length > 0) {
      failed = true;
      console.error(`processes left behind and killed: ${leftovers.join(' ')}`);
    }
  }
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
