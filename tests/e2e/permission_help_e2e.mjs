// End-to-end: the permission help on a display that offers no input recording or synthesis, where the
// application cannot control input. The modal opens by itself, stays on Escape, on a check and after asking for
// the permission; on Linux the running application lies in no application folder, so no diagnostics box shows.
// Usage: node permission_help_e2e.mjs <pelliquart executable> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { WebDriverSession, closeCleanly, invokeScript, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, artefacts] = process.argv.slice(2);
if (!binary || !artefacts) {
  console.error('usage: permission_help_e2e.mjs <pelliquart executable> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const TITLE = 'Accessibility Permissions Required';
const ESCAPE = '\uE00C';

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-permissions-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let session;
let failed = false;
try {
  session = await WebDriverSession.start({ binary, env });
  const main = await waitFor('the main page', () => session.findPage('index.html').then((handle) => handle ?? undefined), 30000);
  await session.switchTo(main);
  const call = (cmd, args = {}) => session.executeAsync(invokeScript, [cmd, args]);
  const text = () => session.execute('return document.body.innerText');
  const modalOpen = async () => (await text()).includes(TITLE);
  const clickButton = async (label) => {
    const found = await session.command('POST', '/element', {
      using: 'xpath',
      value: `//button[normalize-space(.)=${JSON.stringify(label)}]`,
    });
    await session.command('POST', `/element/${Object.values(found)[0]}/click`, {});
  };

  // Past the first launch, so only the permission help is over the shell.
  assert.deepEqual(await call('set_first_launch_completed', { completed: true }), { ok: null });
  await session.execute('location.reload(); return null;');
  await waitFor('the permission help', async () => ((await modalOpen().catch(() => false)) ? true : undefined), 30000);
  const status = await call('get_automation_status');
  assert.equal(status.ok?.accessibility_enabled, false, `the engine reports no control: ${JSON.stringify(status)}`);
  assert.equal((await text()).includes('Welcome to Pelliquart'), false, 'no onboarding after the first launch');

  // No application folder on Linux: neither the box nor its two actions nor the line about several entries.
  const shown = await text();
  for (const absent of ['Show in File Manager', 'Reset Accessibility Entry', 'If you see multiple Pelliquart entries']) {
    assert.equal(shown.includes(absent), false, `"${absent}" is not shown`);
  }

  // The tip names the one stop key, the one the recorder honours.
  assert.deepEqual(await session.execute(`return [...document.querySelectorAll('.tip-box .key-cap')].map((cap) => cap.textContent)`), ['Ctrl', 'Esc']);

  // The whole screen: xdotool needs the XTEST extension this display lacks.
  execFileSync('import', ['-window', 'root', join(artefacts, 'e2e-permission-help.png')]);

  // Escape does not close it.
  await session.command('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: ESCAPE }, { type: 'keyUp', value: ESCAPE }] }],
  });
  await sleep(300);
  assert.ok(await modalOpen(), 'Escape leaves the permission help open');

  // A check finds the permission still missing and leaves the help open. Linux has no settings pane that grants
  // control: the help says what the desktop needs and offers no button that could not do anything.
  await clickButton('Check Again');
  await sleep(500);
  assert.ok(await modalOpen(), 'Check Again keeps the help open while control is missing');
  const help = await text();
  assert.ok(help.includes('XTEST') && help.includes('RECORD'), 'the help names the X extensions');
  for (const absent of ['Open Settings', 'System Settings', 'padlock']) {
    assert.equal(help.includes(absent), false, `"${absent}" is not shown`);
  }
  console.log('e2e: the permission help opened, said what Linux needs, stayed on Escape and a check');
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  if (session && !(await closeCleanly(session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
