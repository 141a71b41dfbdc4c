// End-to-end: the macro library on the real executable. A recording started from the page captures what a
// separate X client does in the GTK fixture (a word typed, the button clicked) and lands in the editor's draft as
// steps; a loop of 2 around them is saved and survives a restart, in the page and in the store; Test plays the
// macro into a fresh fixture (the word twice, two clicks); dragging a card reorders the library for good; the
// shortcut field captures Ctrl+Shift+1 and refuses it for a second macro. The stop key pressed in the fixture
// (Ctrl+Shift+Esc, then Ctrl+Esc) ends a recording on the page and leaves no trace in it, while Super+Esc does
// not stop; a drag on the fixture's scale records its path and replays to the same value. A large library's
// edits are stored as the page holds them, also after the page is reloaded. Screenshots go to the artefact folder.
// Usage: node macro_library_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { MainPage } from '../support/main_page.mjs';
import { closeCleanly, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, fixtureBinary, artefacts] = process.argv.slice(2);
if (!binary || !fixtureBinary || !artefacts) {
  console.error('usage: macro_library_e2e.mjs <pelliquart executable> <GTK fixture> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const WORD = 'pelli';
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

// The GTK fixture: a text field and a button that counts its clicks, reporting both on standard output.
class Fixture {
  static async start(options = []) {
    const fixture = new Fixture();
    fixture.process = spawn(fixtureBinary, options, { stdio: ['ignore', 'pipe', 'inherit'] });
    createInterface({ input: fixture.process.stdout }).on('line', (line) => {
      const [kind, ...rest] = line.split(' ');
      if (kind === 'ready') fixture.ready = rest.map(Number);
      if (kind === 'text') fixture.text = rest.join(' ');
      if (kind === 'clicks') fixture.clicks = Number(rest[0]);
      if (kind === 'scale') fixture.scale = rest.map(Number);
      if (kind === 'value') fixture.value = Number(rest[0]);
    });
    fixture.text = '';
    fixture.clicks = 0;
    const [window, fieldX, fieldY, buttonX, buttonY] = await waitFor('the fixture', () => fixture.ready, 20000);
    Object.assign(fixture, { window, field: [fieldX, fieldY], button: [buttonX, buttonY] });
    return fixture;
  }

  until(what, probe) {
    return waitFor(what, () => (probe(this) ? true : undefined), 30000);
  }

  stop() {
    this.process.kill('SIGTERM');
  }
}

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-macros-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
const fixtures = [];
let failed = false;

const cards = () => page.query(`return [...document.querySelectorAll('.macro-card--sortable')].map((card) => ({
  id: card.dataset.macroId,
  label: card.querySelector('.macro-card__label').textContent,
}));`);
const stepSummaries = () =>
  page.query(`return [...document.querySelectorAll('.step-row__summary')].map((node) => node.textContent);`);

async function openMacros() {
  await page.click('.sidebar-nav-item[data-nav="macros"]');
  await page.waitForText('Add Macro');
}

async function openEditor(label) {
  await page.click(`[aria-label=${JSON.stringify(`Edit ${label}`)}]`);
  await page.waitForText('Edit macro');
}

// A key pressed through the driver: it reaches the page as a user's key would, and no X client sees it.
async function pressKey(value) {
  await page.session.command('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }],
  });
}
const ESCAPE = '\uE00C';
const ENTER = '\uE007';
const editorOpen = () => page.query(`return !!document.querySelector('.macro-editor')`);

// Escape and a press on the dimmed area beside the editor: neither may close it now. With recorded steps they
// ask as Cancel does, and "Keep steps" keeps the editor.
async function tryToDismissEditor(state) {
  await pressKey(ESCAPE);
  await page.query(`document.querySelector('.modal-overlay').dispatchEvent(new MouseEvent('mousedown', { bubbles: true })); return null;`);
  await sleep(300);
  const asked = await page.query(`return [...document.querySelectorAll('[role="dialog"] h2')].some((h) => h.textContent.trim() === 'Discard recorded steps?')`);
  if (asked) {
    await page.clickText('Keep steps');
    await sleep(300);
  }
  assert.ok(await editorOpen(), `the editor stays open ${state}`);
}

const typeName = (name) => page.fillField('input[placeholder="Macro name"]', name);

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  await openMacros();
  await page.waitForText('No macros yet. Click "Add Macro" to create your first automation.');
  assert.equal(await page.query(`return document.querySelectorAll('.macro-card--add').length`), 0, 'no add card in the empty library');
  await page.screenshot('e2e-macros-empty.png');

  // Record: the page starts the recording, the X client works in the fixture, the page stops it.
  await page.clickText('Add Macro');
  await page.waitForText('Add macro');
  await typeName('Fixture word');
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
  await tryToDismissEditor('while recording');
  await page.waitForText('Recording in progress...');
  await page.screenshot('e2e-macros-recording.png');
  const recorded = await Fixture.start();
  fixtures.push(recorded);
  await sleep(300);
  xdotool('mousemove', '--sync', ...recorded.field);
  xdotool('click', 1);
  await sleep(200);
  xdotool('type', '--delay', 60, WORD);
  await recorded.until('the word in the fixture', (fixture) => fixture.text === WORD);
  await sleep(300);
  xdotool('mousemove', '--sync', ...recorded.button);
  xdotool('click', 1);
  await recorded.until('the click in the fixture', (fixture) => fixture.clicks === 1);
  await sleep(500);
  await page.clickText('Stop Recording');
  await waitFor('the recorded steps', async () => ((await stepSummaries()).length > 0 ? true : undefined), 30000);
  recorded.stop();
  const summaries = await stepSummaries();
  await tryToDismissEditor('with recorded steps not yet saved');
  assert.deepEqual(await stepSummaries(), summaries, 'the recorded steps stay');
  assert.ok(summaries.some((text) => text.includes(WORD)), `a typing step of the word: ${JSON.stringify(summaries)}`);
  assert.ok(summaries.some((text) => /click/i.test(text) && text.includes('Count')), `a click step named after the button: ${JSON.stringify(summaries)}`);
  await page.screenshot('e2e-macros-editor-simple.png');
  await page.clickText('Simple');
  await page.waitForText('Detailed');
  await page.screenshot('e2e-macros-editor-detailed.png');
  // The last step's menu opens whole above the list (no item clipped), and Escape closes only the menu.
  await page.query(`const buttons = document.querySelectorAll('.step-row__menu-button'); buttons[buttons.length - 1].scrollIntoView(); return null;`);
  await page.query(`const buttons = document.querySelectorAll('.step-row__menu-button'); buttons[buttons.length - 1].click(); return null;`);
  await page.waitForText('Move down');
  const menuInView = await page.query(`const r = document.querySelector('.step-menu').getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.bottom - 8);
    return r.top >= 0 && r.bottom <= window.innerHeight && !!hit?.closest('.step-menu');`);
  assert.ok(menuInView, "the last step's menu is whole and on top");
  await page.screenshot('e2e-macros-step-menu.png');
  await pressKey(ESCAPE);
  await waitFor('the menu closed', async () => ((await page.query(`return !!document.querySelector('.step-menu')`)) ? undefined : true));
  assert.ok(await editorOpen(), 'the Escape that closed the menu left the editor open');
  await page.clickText('Detailed');

  // A loop of 2 around the steps, then save.
  await page.clickText('Add Loop');
  await page.query(`
    const field = document.querySelector('.loop-popover__panel input[type="number"]');
    field.value = '2';
    field.dispatchEvent(new Event('change', { bubbles: true }));
    return null;`);
  await page.click('.loop-popover__panel .macro-button--primary');
  await page.waitForText('2×');
  await page.clickText('Save');
  await waitFor('the saved card', async () => ((await cards()).length === 1 ? true : undefined));
  await page.screenshot('e2e-macros-view.png');

  const storedLoop = async () => {
    const answer = await page.call('load_app_state');
    const [macro] = answer.ok.macros;
    const types = macro.groupedEvents.map((step) => step.type);
    return { macro, types, start: macro.groupedEvents.find((step) => step.type === 'loop_start') };
  };
  let stored = await storedLoop();
  assert.equal(stored.types[0], 'loop_start');
  assert.equal(stored.types[stored.types.length - 1], 'loop_end');
  assert.equal(stored.start.metadata.iterations, 2);

  // Quit and start again: the macro is there with its loop.
  assert.ok(await closeCleanly(page.session), 'the application ends without leaving processes');
  page = await MainPage.open(env, binary, artefacts);
  await openMacros();
  await waitFor('the macro after a restart', async () => ((await cards()).length === 1 ? true : undefined), 20000);
  stored = await storedLoop();
  assert.equal(stored.start.metadata.iterations, 2);

  // The keyboard chooses a card: focused, Enter, and its details take the focus.
  await page.query(`document.querySelector('.macro-card--sortable .macro-card__select').focus(); return null;`);
  await pressKey(ENTER);
  await waitFor('the details of the chosen card', async () =>
    (await page.query(`return document.activeElement?.getAttribute('aria-label') ?? null`)) === 'Fixture word details' ? true : undefined,
  );
  await page.screenshot('e2e-macros-details.png');
  // Closed again: its buttons (Test among them) would otherwise be found before the editor's.
  await page.click('[aria-label="Close details"]');
  await openEditor('Fixture word');
  await page.waitForText('2×');

  // Test plays it into a fresh fixture: the word twice, two clicks.
  const played = await Fixture.start();
  fixtures.push(played);
  await sleep(300);
  await page.clickText('Test');
  await played.until('the word twice and two clicks', (fixture) => fixture.text === WORD + WORD && fixture.clicks === 2);
  await waitFor('the test to end', async () => ((await page.query(`return document.body.innerText.includes('Testing...') || !!document.querySelector('.macro-button--stop')`)) ? undefined : true));
  played.stop();
  await page.clickText('Cancel');

  // A second macro, then a drag puts it first; the order survives a restart.
  await page.clickText('Add Macro');
  await page.waitForText('Add macro');
  await typeName('Second');
  await page.clickText('Save');
  await waitFor('two cards', async () => ((await cards()).length === 2 ? true : undefined));
  const before = await cards();
  await page.dragOnScreen(`[data-macro-id="${before[1].id}"] .macro-card__handle`, `[data-macro-id="${before[0].id}"]`);
  await waitFor('the new order', async () => ((await cards())[0].id === before[1].id ? true : undefined));
  await sleep(300);
  assert.ok(await closeCleanly(page.session), 'the application ends without leaving processes');
  page = await MainPage.open(env, binary, artefacts);
  await openMacros();
  const after = await waitFor('the cards after a restart', async () => {
    const now = await cards();
    return now.length === 2 ? now : undefined;
  }, 20000);
  assert.deepEqual(after.map((card) => card.label), ['Second', 'Fixture word']);

  // The shortcut field captures Ctrl+Shift+1 from the keyboard; a second macro is refused the same shortcut.
  const shortcutField = `document.querySelector('input[placeholder="Click to set a global shortcut..."]').value`;
  const capture = async () => {
    await page.click('input[placeholder="Click to set a global shortcut..."]');
    await waitFor('the field capturing', async () => ((await page.query(`return ${shortcutField}`)) === 'Press a key combination...' ? true : undefined));
    page.focusWindow();
    xdotool('key', '--clearmodifiers', 'ctrl+shift+1');
  };
  await openEditor('Fixture word');
  await capture();
  // Taken, and the field keeps the keyboard focus so that the next Tab goes on from it.
  await waitFor('the captured shortcut', async () => {
    const shown = await page.query(`return [${shortcutField}, document.activeElement?.placeholder ?? null]`);
    return shown[0] === 'Ctrl+Shift+1' && shown[1] === 'Click to set a global shortcut...' ? true : undefined;
  });
  await page.screenshot('e2e-macros-editor-shortcut.png');
  await page.clickText('Save');
  await waitFor('the shortcut stored', async () => {
    const answer = await page.call('load_app_state');
    return answer.ok.macros.some((macro) => macro.shortcut === 'CommandOrControl+Shift+1') ? true : undefined;
  });
  await openEditor('Second');
  await capture();
  await page.waitForText('This shortcut is already used by another macro');
  await page.screenshot('e2e-macros-editor-shortcut-refused.png');
  assert.equal(await page.query(`return ${shortcutField}`), '');
  await page.clickText('Cancel');

  // The stop key. A recording in the fixture: the field clicked, two letters typed, Super+Esc (an ordinary key
  // now), a drag along the scale, then Ctrl+Shift+Esc with the fixture focused ends the recording on the page.
  const isRecording = () => page.query(`return document.body.innerText.includes('Recording in progress...')`);
  const recordInFixture = async (name, options) => {
    await page.clickText('Add Macro');
    await page.waitForText('Add macro');
    await typeName(name);
    await page.clickText('Record Steps');
    await page.waitForText('Recording in progress...');
    const fixture = await Fixture.start(options);
    fixtures.push(fixture);
    await sleep(300);
    xdotool('mousemove', '--sync', ...fixture.field);
    xdotool('click', 1);
    xdotool('windowfocus', '--sync', fixture.window);
    return fixture;
  };
  const storedMacro = async (name) => (await page.call('load_app_state')).ok.macros.find((macro) => macro.name === name);
  const stopKeyTraces = (events) =>
    events.filter((event) => [56, 59, 60, 62].includes(event.keyCode) || (event.keyCode === 53 && (event.flags ?? []).includes('ctrl')));

  const dragged = await recordInFixture('Stop keys', ['--scale']);
  xdotool('type', '--delay', 60, 'ab');
  await dragged.until('the letters in the fixture', (fixture) => fixture.text === 'ab');
  xdotool('key', 'super+Escape');
  await sleep(700);
  assert.ok(await isRecording(), 'Super+Esc does not stop the recording');
  const [left, scaleY, right] = dragged.scale;
  xdotool('mousemove', '--sync', left, scaleY);
  xdotool('mousedown', 1);
  for (let step = 1; step <= 8; step += 1) {
    xdotool('mousemove', '--sync', Math.round(left + ((right - left) * 0.7 * step) / 8), scaleY);
    await sleep(40);
  }
  xdotool('mouseup', 1);
  await dragged.until('the scale dragged', (fixture) => fixture.value > 30);
  const draggedValue = dragged.value;
  await sleep(300);
  xdotool('key', 'ctrl+shift+Escape');
  await waitFor('the recording stopped by Ctrl+Shift+Esc', async () => ((await isRecording()) ? undefined : true), 15000);
  await waitFor('the recorded steps', async () => ((await stepSummaries()).length > 0 ? true : undefined), 15000);
  const keySteps = await stepSummaries();
  assert.ok(!(await page.query(`return document.body.innerText.includes('Stop shortcut detected')`)), 'no stop-shortcut question');
  await page.clickText('Save');
  const stopKeys = await waitFor('the macro stored', () => storedMacro('Stop keys'));
  assert.deepEqual(stopKeyTraces(stopKeys.rawEvents), [], 'no raw event of the stop keys');
  assert.ok(!stopKeys.groupedEvents.some((step) => /Ctrl/.test(step.summary)), `no step of the stop keys: ${JSON.stringify(keySteps)}`);
  assert.ok(stopKeys.rawEvents.some((event) => event.keyCode === 53 && (event.flags ?? []).includes('cmd')), 'Super+Esc recorded as a key');
  const drags = stopKeys.rawEvents.filter((event) => event.type === 6);
  assert.ok(drags.length > 0 && drags.every((event) => typeof event.x === 'number' && typeof event.y === 'number'), 'drags keep their positions');
  dragged.stop();

  // The drag replays to the same value in a fresh fixture.
  await openEditor('Stop keys');
  const replayed = await Fixture.start(['--scale']);
  fixtures.push(replayed);
  await sleep(300);
  await page.clickText('Test');
  await replayed.until('the letters and the scale replayed', (fixture) => fixture.text === 'ab' && fixture.value === draggedValue);
  await waitFor('the test to end', async () => ((await page.query(`return document.body.innerText.includes('Testing...') || !!document.querySelector('.macro-button--stop')`)) ? undefined : true));
  replayed.stop();
  await page.clickText('Cancel');

  // Ctrl+Esc alone stops too.
  const typed = await recordInFixture('Control escape');
  xdotool('type', '--delay', 60, 'cd');
  await typed.until('the letters in the fixture', (fixture) => fixture.text === 'cd');
  await sleep(300);
  xdotool('key', 'ctrl+Escape');
  await waitFor('the recording stopped by Ctrl+Esc', async () => ((await isRecording()) ? undefined : true), 15000);
  await waitFor('the recorded steps', async () => ((await stepSummaries()).length > 0 ? true : undefined), 15000);
  await page.clickText('Save');
  const controlEscape = await waitFor('the second macro stored', () => storedMacro('Control escape'));
  assert.deepEqual(stopKeyTraces(controlEscape.rawEvents), [], 'no raw event of Ctrl+Esc');
  assert.ok(controlEscape.groupedEvents.some((step) => step.summary.includes('cd')), 'the typing kept');
  typed.stop();

  // A large library (lists long enough to be kept on the native side): each list crosses once, later saves only
  // name it, and what is stored is what the page holds, through edits, a reload of the page (which starts over)
  // and an edit after it.
  const largeMacro = (m) => {
    const rawEvents = Array.from({ length: 400 }, (_, e) => ({ time: e * 0.5, type: e % 2 ? 11 : 10, keyCode: (e + m) % 40 }));
    const groupedEvents = Array.from({ length: 20 }, (_, g) => ({
      id: `large-${m}-${g}`, type: 'keystroke_sequence', summary: `Type ${g}`, startTime: g * 10, endTime: g * 10 + 9.5,
      events: rawEvents.slice(g * 20, g * 20 + 20), eventIndices: Array.from({ length: 20 }, (_, i) => g * 20 + i),
    }));
    return { id: `large-${m}`, name: `Large ${m}`, colorId: 'peach', colorHex: '#FF825F', iconId: 'bolt', active: true, order: m, rawEvents, groupedEvents };
  };
  const largeSettings = { runDuration: '07:00:00', interactionInterval: '00:30:00', randomInteractions: false, notificationsEnabled: true, countdownSecs: 5, lastRunTimestamp: null, nextRunTimestamp: null };
  assert.deepEqual(await page.call('save_app_state', { state: { macros: [0, 1, 2].map(largeMacro), settings: largeSettings, window: null } }), { ok: null });
  const storedLarge = async () => (await page.call('load_app_state')).ok.macros;
  const baseline = await storedLarge();
  const reloadLarge = async () => {
    await page.query('window.__largeStale = true; location.reload(); return null');
    await waitFor('the reloaded page', async () => ((await page.query('return window.__largeStale === undefined && !!document.querySelector(\'[data-nav="macros"]\')').catch(() => false)) ? true : undefined), 30000);
    await openMacros();
    await waitFor('the large library', async () => ((await cards()).length === 3 ? true : undefined), 30000);
    await sleep(1500); // the lists cross ahead of the first edit
  };
  const toggleLarge = async (m, active) => {
    await page.query(`document.querySelector('[data-macro-id="large-${m}"]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true })); return null;`);
    await waitFor(`large ${m} stored ${active ? 'active' : 'inactive'}`, async () => ((await storedLarge()).find((macro) => macro.id === `large-${m}`)?.active === active ? true : undefined));
  };
  await reloadLarge();
  await toggleLarge(0, false);
  await toggleLarge(1, false);
  await reloadLarge();
  await toggleLarge(0, true);
  const largeAfter = await storedLarge();
  assert.deepEqual(largeAfter.map((macro) => macro.active), [true, false, true]);
  assert.deepEqual(largeAfter.map(({ active, ...rest }) => rest), baseline.map(({ active, ...rest }) => rest), 'every list stored as the page holds it');
  console.log(`e2e: recorded steps ${JSON.stringify(summaries)}; the loop, the order and the shortcut held; stop keys ${JSON.stringify(keySteps)}`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-macros-failure.png').catch(() => {});
} finally {
  for (const fixture of fixtures) fixture.stop();
  if (page && !(await closeCleanly(page.session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
