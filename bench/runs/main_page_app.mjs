// The application started for a run benchmark with a data folder of its own, on its main page, and the page's
// command bridge. `close` ends the application and removes the folder.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { WebDriverSession, invokeScript, waitFor } from '../../tests/support/webdriver.mjs';

export async function openMainPage(binary) {
  const data = mkdtempSync(join(tmpdir(), 'pelliquart-bench-'));
  let session;
  let main;
  const close = async () => {
    if (session) await session.close();
    rmSync(data, { recursive: true, force: true });
  };
  try {
    session = await WebDriverSession.start({ binary, env: { ...process.env, XDG_DATA_HOME: data } });
    main = await waitFor('the main page', async () => (await session.findPage('index.html')) ?? undefined, 30000);
    await session.switchTo(main);
  } catch (error) {
    await close();
    throw error;
  }
  const call = async (cmd, args = {}) => {
    const answer = await session.executeAsync(invokeScript, [cmd, args]);
    if ('err' in answer) throw new Error(`${cmd}: ${answer.err}`);
    return answer.ok;
  };
  return { session, main, call, close };
}

// The text of the dashboard's countdown ring: "Ready" when no run is under way.
export function ringLabel(session) {
  return session.execute(`return document.querySelector('.countdown-ring__label')?.textContent ?? null`);
}

// Stores a library of one macro of `steps` pointer moves `spacing` seconds apart, with a countdown of 1 s, and
// shows it on the dashboard. A page saves its library once its load has settled, so a page that loaded before
// the bench's library was stored can write over it: store, reload and read back until the store holds it.
export async function showBenchMacro({ session, call }, { id, name, steps, spacing }) {
  await call('set_first_launch_completed', { completed: true });
  const events = Array.from({ length: steps }, (_, i) => ({ time: i * spacing, type: 5, x: 600 + (i % 50), y: 960 }));
  const library = {
    state: {
      macros: [{ id, name, colorId: 'jade', colorHex: '#2F9D7A', iconId: 'zap', active: true, order: 0, rawEvents: events }],
      settings: {
        runDuration: '00:00:00',
        interactionInterval: '00:00:01',
        randomInteractions: false,
        notificationsEnabled: true,
        countdownSecs: 1,
        lastRunTimestamp: null,
        nextRunTimestamp: null,
      },
      window: null,
    },
  };
  for (let attempt = 1; ; attempt++) {
    await call('save_app_state', library);
    await session.command('POST', '/refresh', {});
    await waitFor('the dashboard', async () => ((await ringLabel(session)) === 'Ready' ? true : undefined), 20000);
    await new Promise((resolve) => setTimeout(resolve, 500));
    if ((await call('load_app_state')).macros?.length === 1) return;
    if (attempt === 3) throw new Error('the bench macro was not stored');
  }
}
