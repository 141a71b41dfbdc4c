// End-to-end: the real executable's desktop services in a session with a notification daemon (dunst). A native
// notification posted from the main page is counted by the daemon, and the menu's "check-updates" action,
// activated from outside over the session bus, reaches the main page as its event.
// Usage: node desktop_services_e2e.mjs <pelliquart executable>
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { busNameOwned, run, startNotificationDaemon } from '../support/notification_daemon.mjs';
import { WebDriverSession, closeCleanly, invokeScript, waitFor } from '../support/webdriver.mjs';

const [binary] = process.argv.slice(2);
if (!binary) {
  console.error('usage: desktop_services_e2e.mjs <pelliquart executable>');
  process.exit(2);
}

const identifier = 'com.pelliquart.app';
const objectPath = '/com/pelliquart/app';
const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let daemon;
let session;
let failed = false;
try {
  daemon = await startNotificationDaemon(env);
  const before = await waitFor('the notification daemon', () => daemon.count());

  session = await WebDriverSession.start({ binary, env });
  const main = await waitFor('the main page', async () => (await session.findPage('index.html')) ?? undefined);
  await session.switchTo(main);
  const call = (cmd, args = {}) => session.executeAsync(invokeScript, [cmd, args]);

  // The page listens as its bridge does: a grant for its listener id, then events through the receiver. The
  // page's bridge installs the receiver as its module runs, which can come after the page is first found; a
  // wrapper set before that would be replaced and see nothing.
  await waitFor('the page bridge', async () =>
    (await session.execute("return typeof window.__pelliquartReceiveEvent === 'function'")) ? true : undefined,
  );
  await session.execute(`
    window.__e2eEvents = [];
    const receive = window.__pelliquartReceiveEvent;
    window.__pelliquartReceiveEvent = (name, payload) => {
      window.__e2eEvents.push({ name, payload });
      return receive && receive(name, payload);
    };
    return null;`);
  assert.deepEqual(await call('plugin:event|listen', { event: 'menu-check-updates', handler: 1 }), { ok: 1 });

  // A native notification from the page: the command answers null and the daemon holds one more.
  assert.deepEqual(await call('send_native_notification', { title: 'Run finished', body: '3 macros ran' }), {
    ok: null,
  });
  const after = await waitFor('the notification to be counted', () => {
    const count = daemon.count();
    return count !== undefined && count > before ? count : undefined;
  });
  assert.equal(after, before + 1, 'exactly one notification more');

  // The menu's action from outside the process, as a desktop tool activates a GTK application's action.
  await waitFor('the application on the session bus', () => (busNameOwned(identifier) ? true : undefined));
  run('gdbus', [
    'call', '--session', '--dest', identifier, '--object-path', objectPath,
    '--method', 'org.gtk.Actions.Activate', 'check-updates', '[]', '{}',
  ]);
  const events = await waitFor('the menu event in the page', async () => {
    const seen = await session.execute('return window.__e2eEvents');
    return seen.some((event) => event.name === 'menu-check-updates') ? seen : undefined;
  });
  assert.equal(events.find((event) => event.name === 'menu-check-updates').payload, null);
  console.log(`e2e: notifications ${before} -> ${after}; menu-check-updates reached the main page`);
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  if (session && !(await closeCleanly(session))) failed = true;
  if (daemon) await daemon.stop();
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
