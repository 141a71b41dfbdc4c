// End-to-end: a quit never loses a save that the page had sent. The page sends several saves of a large library
// at once, each a newer version, without waiting for their answers (as quick edits do); the application is
// quit at once by the menu, the tray and SIGTERM, several rounds each. Each time the process must end cleanly
// and the store must hold the last version sent, read back afterwards through the command harness.
// Usage: node quit_saves_e2e.mjs <pelliquart executable> <command harness> [rounds]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { WebDriverSession, closeCleanly, isAlive, waitFor } from '../support/webdriver.mjs';
import { quitWays } from '../support/quit_ways.mjs';

const [binary, harness, roundsText = '10'] = process.argv.slice(2);
if (!binary || !harness) {
  console.error('usage: quit_saves_e2e.mjs <pelliquart executable> <command harness> [rounds]');
  process.exit(2);
}
const rounds = Number(roundsText);
const savesPerRound = 5;

// About 2 MB of JSON: each save takes long enough that the later ones still wait their turn at the quit.
function library() {
  const macros = [];
  for (let m = 0; m < 120; m++) {
    const rawEvents = [];
    for (let e = 0; e < 120; e++) {
      rawEvents.push({ time: e * 0.05, type: e % 2 === 0 ? 1 : 2, x: 100 + e, y: 200 + m, clickType: 'left', keyCode: null, flags: null, clickCount: 1 });
    }
    macros.push({ id: `m${m}`, name: `Macro ${m}`, colorId: 'c', colorHex: '#123456', iconId: 'i', active: true, order: m, rawEvents });
  }
  return {
    macros,
    settings: { runDuration: '00:10:00', interactionInterval: '00:00:05', randomInteractions: false, notificationsEnabled: false, countdownSecs: 3, lastRunTimestamp: null, nextRunTimestamp: null },
    window: null,
  };
}

// What the store holds, read by a harness of its own on the same data folder.
function storedFirstName(env) {
  const output = execFileSync(harness, ['--fake-platform'], { env, input: '{"cmd":"load_app_state"}\n', encoding: 'utf8', stdio: ['pipe', 'pipe', 'ignore'], timeout: 30000, maxBuffer: 256 << 20 });
  const answer = output.split('\n').map((line) => (line ? JSON.parse(line) : {})).find((line) => 'ok' in line || 'err' in line);
  if (!answer || 'err' in answer) throw new Error(`load_app_state: ${answer?.err ?? 'no answer'}`);
  return answer.ok.macros[0]?.name ?? null;
}

const state = library();
let failed = false;
for (const [how, arm] of Object.entries(quitWays)) {
  const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-'));
  const env = { ...process.env, XDG_DATA_HOME: data };
  const exits = [];
  for (let round = 1; round <= rounds; round++) {
    let session;
    const last = `${how} round ${round} save ${savesPerRound}`;
    try {
      session = await WebDriverSession.start({ binary, env });
      const main = await waitFor('the main page', async () => (await session.findPage('index.html')) ?? undefined);
      await session.switchTo(main);
      const pid = await waitFor('the application process', () => session.applicationPid() ?? undefined);
      const fire = await arm(pid);
      // The saves leave the page before the script answers, so the bridge has them all when the quit comes.
      await session.execute(
        `const [state, how, round, count] = arguments;
         for (let save = 1; save <= count; save++) {
           state.macros[0].name = how + ' round ' + round + ' save ' + save;
           window.webkit.messageHandlers.pelliquart.postMessage(JSON.stringify({ cmd: 'save_app_state', args: { state } })).catch(() => {});
         }
         return null;`,
        [state, how, round, savesPerRound],
      );
      const quitAt = performance.now();
      fire();
      await waitFor('the process to exit', () => (isAlive(pid) ? undefined : true), 10000);
      exits.push(performance.now() - quitAt);
      if (!(await closeCleanly(session))) throw new Error(`quit by ${how}, round ${round}: the application did not end cleanly`);
      session = undefined;
      assert.equal(storedFirstName(env), last, `quit by ${how}, round ${round}: the store holds the last save sent`);
    } catch (error) {
      failed = true;
      console.error(error);
    } finally {
      if (session) await closeCleanly(session);
    }
  }
  console.log(`e2e quit with saves in flight by ${how}: ${rounds} rounds, exit after ${exits.map((ms) => `${ms}`).join(', ')} ms`);
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
