// End-to-end: the macro editor and the keyboard, on the real executable, with keys typed by a separate X client.
// With the editor open and a name typed, Ctrl+K and Ctrl+, (the menu's accelerator) open nothing and the name
// stays; Tab from the name field passes the shortcut field and reaches Save, Shift+Tab passes it back, and no
// shortcut is stored on the way. Screenshots go to the artefact folder.
// Usage: node editor_keyboard_e2e.mjs <pelliquart executable> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MainPage } from '../support/main_page.mjs';
import { closeCleanly, waitFor } from '../support/webdriver.mjs';

const [binary, artefacts] = process.argv.slice(2);
if (!binary || !artefacts) {
  console.error('usage: editor_keyboard_e2e.mjs <pelliquart executable> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });
const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-editor-keys-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
let failed = false;

const NAME = 'input[placeholder="Macro name"]';
const SHORTCUT = '.shortcut-field__input';
// What the page shows: the open dialogs, the name, the shortcut field and what has the focus.
const state = () =>
  page.query(`
    const active = document.activeElement;
    return {
      dialogs: [...document.querySelectorAll('[role="dialog"]')].map((d) => d.getAttribute('aria-labelledby')),
      name: document.querySelector(${JSON.stringify(NAME)})?.value ?? null,
      shortcut: document.querySelector(${JSON.stringify(SHORTCUT)})?.value ?? null,
      focused: active === document.querySelector(${JSON.stringify(SHORTCUT)}) ? 'shortcut field'
        : active === document.querySelector(${JSON.stringify(NAME)}) ? 'name field'
        : active?.textContent?.trim() || active?.getAttribute('aria-label') || active?.tagName || null,
    };`);

// A shortcut typed while the name field has the focus, then a letter: the letter arriving in the name proves the
// shortcut before it was handled, as the X server delivers keys in order.
async function pressThenType(keys, letter) {
  const before = (await state()).name;
  for (let attempt = 0; ; attempt++) {
    await page.query(`document.querySelector(${JSON.stringify(NAME)}).focus(); return null;`);
    page.focusWindow();
    xdotool('key', '--clearmodifiers', keys);
    xdotool('type', letter);
    try {
      return await waitFor(`${keys} handled`, async () => {
        const now = await state();
        return now.name !== before ? now : undefined;
      }, 5000);
    } catch (error) {
      // A loaded machine may not have given the window the keyboard at the first press.
      if (attempt === 2) throw error;
    }
  }
}

// One Tab (or Shift+Tab) and the control it reached.
async function tab(keys) {
  const before = await state();
  page.focusWindow();
  xdotool('key', '--clearmodifiers', keys);
  return waitFor(`${keys} from ${before.focused}`, async () => {
    const now = await state();
    return now.focused !== before.focused ? now : undefined;
  }, 5000);
}

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  await page.openNewMacroEditor('Weekly report');

  let now = await pressThenType('ctrl+k', 'a');
  assert.deepEqual(now.dialogs, ['macro-editor-title'], 'Ctrl+K opened nothing beside the editor');
  now = await pressThenType('ctrl+comma', 'b');
  assert.deepEqual(now.dialogs, ['macro-editor-title'], 'Ctrl+, opened nothing beside the editor');
  assert.equal(now.name, 'Weekly reportab', 'the name typed is kept');
  await page.screenshot('e2e-editor-shortcuts-ignored.png');

  // Forward from the name field to Save, through the shortcut field.
  await page.query(`document.querySelector(${JSON.stringify(NAME)}).focus(); return null;`);
  const forward = [];
  for (now = await state(); now.focused !== 'Save'; ) {
    assert.ok(forward.length < 40, `Tab never reached Save: ${forward.join(' > ')}`);
    now = await tab('Tab');
    forward.push(now.focused);
  }
  assert.ok(forward.includes('shortcut field'), `Tab passed the shortcut field: ${forward.join(' > ')}`);
  await page.screenshot('e2e-editor-tab-reaches-save.png');

  // And back to the name field.
  const backward = [];
  while (now.focused !== 'name field') {
    assert.ok(backward.length < 40, `Shift+Tab never reached the name: ${backward.join(' > ')}`);
    now = await tab('shift+Tab');
    backward.push(now.focused);
  }
  assert.ok(backward.includes('shortcut field'), `Shift+Tab passed the shortcut field: ${backward.join(' > ')}`);
  assert.equal(now.shortcut, '', 'no shortcut was stored on the way');
  assert.deepEqual(now.dialogs, ['macro-editor-title']);
  console.log(`e2e: Tab went ${forward.join(' > ')}; Shift+Tab went ${backward.join(' > ')}`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-editor-keyboard-failure.png').catch(() => {});
} finally {
  if (page && !(await closeCleanly(page.session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
