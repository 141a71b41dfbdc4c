// End-to-end: the macro editor's recording flow on the real executable. The event count follows a recording as
// a separate X client types into the GTK fixture; the close button and Cancel pressed while recording stop the
// recording and ask, and after "Keep steps" the steps are there (after "Discard" they are gone); another editor
// opened while recording stops it and asks too; the page loaded again while recording shows the recording as the
// back end does, so that its stop and the next recording work; a recording ending in Ctrl+S then Escape opens no stop-shortcut question.
// Last, the Macros view read over the accessibility bus shows each card's drag handle and menu as buttons.
// Usage: node editor_recording_e2e.mjs <pelliquart executable> <GTK fixture> <accessibility tree helper> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MainPage } from '../support/main_page.mjs';
import { startTextFixture, typeIntoFixture } from '../support/text_fixture.mjs';
import { closeCleanly, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, fixtureBinary, treeHelper, artefacts] = process.argv.slice(2);
if (!binary || !fixtureBinary || !treeHelper || !artefacts) {
  console.error('usage: editor_recording_e2e.mjs <pelliquart executable> <GTK fixture> <accessibility tree helper> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

const startFixture = () => startTextFixture(fixtureBinary);

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-editor-'));
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
let fixture;
let failed = false;

const pageText = (text) => page.query(`return document.body.innerText.includes(${JSON.stringify(text)})`);
const editorOpen = () => page.query(`return !!document.querySelector('.macro-editor')`);
const stepSummaries = () =>
  page.query(`return [...document.querySelectorAll('.step-row__summary')].map((node) => node.textContent);`);
const shownCount = async () => {
  const text = await page.query(`return document.querySelector('.recording-indicator__count')?.textContent ?? null`);
  return text === null ? null : Number(text.split(' ')[0]);
};
const backEndRecording = async () => (await page.call('get_automation_status')).ok.recording;
const storedNames = async () => (await page.call('load_app_state')).ok.macros.map((macro) => macro.name);

const addMacro = (name) => page.openNewMacroEditor(name);

async function startRecording() {
  await page.clickText('Record Steps');
  await page.waitForText('Recording in progress...');
}

// Typing in the fixture's field, which the recording captures.
const typeInFixture = (text) => typeIntoFixture(fixture, text);

// The editor's close button or Cancel while recording: the recording ends at once and the page asks.
async function closeWhileRecording(press) {
  if (press === 'Close') await page.click('.macro-editor__close');
  else await page.clickText('Cancel');
  await page.waitForText('Discard recorded steps?');
  assert.equal(await backEndRecording(), false, `${press} stopped the back end's recording`);
  assert.ok(!(await pageText('Recording in progress...')), `${press}: the page no longer records`);
}

async function openMacros() {
  await page.click('.sidebar-nav-item[data-nav="macros"]');
  await page.waitForText('Add Macro');
}

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  await openMacros();
  await addMacro('Card one');
  await page.clickText('Save');
  await waitFor('the first card', async () => ((await storedNames()).includes('Card one') ? true : undefined));
  fixture = await startFixture();

  // The close button while recording, with a count that follows the typing; "Keep steps" keeps them.
  await addMacro('Kept after close');
  await startRecording();
  assert.equal(await shownCount(), 0, 'a new recording starts at 0 events');
  await typeInFixture('abc');
  const first = await waitFor('a count above 0', async () => {
    const count = await shownCount();
    return count > 0 ? count : undefined;
  });
  await typeInFixture('defgh');
  const second = await waitFor('the count moving on', async () => {
    const count = await shownCount();
    return count > first ? count : undefined;
  });
  assert.ok(await pageText('Recording in progress...'), 'still recording while the count moves');
  await page.screenshot('e2e-editor-recording-count.png');
  assert.ok(await page.query(`return document.evaluate("//button[normalize-space(.)='Save']", document, null, 9, null).singleNodeValue.disabled`), 'Save is disabled while recording');
  await closeWhileRecording('Close');
  await page.screenshot('e2e-editor-discard-question.png');
  await page.clickText('Keep steps');
  await waitFor('the kept steps', async () => ((await stepSummaries()).some((text) => text.includes('defgh')) ? true : undefined));
  assert.ok(await editorOpen(), 'the editor stays open after "Keep steps"');
  await page.screenshot('e2e-editor-kept-steps.png');
  await page.clickText('Save');
  await waitFor('the kept macro stored', async () => ((await storedNames()).includes('Kept after close') ? true : undefined));
  const kept = (await page.call('load_app_state')).ok.macros.find((macro) => macro.name === 'Kept after close');
  assert.ok(kept.groupedEvents.some((step) => step.summary.includes('defgh')), 'the kept steps are stored');

  // Cancel while recording: it stops and asks too; "Keep steps", then Cancel asks again and "Discard" drops them.
  await addMacro('Discarded after cancel');
  await startRecording();
  await typeInFixture('xyz');
  await closeWhileRecording('Cancel');
  await page.clickText('Keep steps');
  await waitFor('the kept steps', async () => ((await stepSummaries()).some((text) => text.includes('xyz')) ? true : undefined));
  await page.clickText('Cancel');
  await page.waitForText('Discard recorded steps?');
  await page.clickText('Discard');
  await waitFor('the editor closed', async () => ((await editorOpen()) ? undefined : true));
  assert.ok(!(await storedNames()).includes('Discarded after cancel'), 'nothing of the discarded macro is stored');

  // Another editor opened while recording, however it is reached, stops the recording first and asks before
  // its steps are dropped. The page loaded again while recording shows the recording as the back end does; its
  // stop and the next recording then work.
  await addMacro('Out of step');
  await startRecording();
  await typeInFixture('p');
  await page.query(`document.querySelector('[aria-label="Edit Card one"]').click(); return null;`);
  await page.waitForText('Discard recorded steps?');
  assert.equal(await backEndRecording(), false, 'opening another editor stopped the recording');
  await page.clickText('Discard');
  await page.waitForText('Edit macro');
  await startRecording();
  await page.reload();
  await openMacros();
  await page.click('[aria-label="Edit Card one"]');
  await page.waitForText('Edit macro');
  await page.waitForText('Recording in progress...');
  await typeInFixture('q');
  await page.clickText('Stop Recording');
  await waitFor('the steps of the recording', async () => ((await stepSummaries()).some((text) => text.includes('q')) ? true : undefined), 20000);
  assert.equal(await backEndRecording(), false, 'the page stopped the recording');
  await page.clickText('Record Steps');
  await page.waitForText('Overwrite existing steps?');
  await page.clickText('Start Recording');
  await page.waitForText('Recording in progress...');
  assert.equal(await backEndRecording(), true, 'the next recording started');
  await page.clickText('Stop Recording');
  await waitFor('the second recording stopped', async () => ((await pageText('Recording in progress...')) ? undefined : true));
  await page.clickText('Cancel');
  await page.waitForText('Discard recorded steps?');
  await page.clickText('Discard');
  await waitFor('the editor closed', async () => ((await editorOpen()) ? undefined : true));

  // Ctrl+S then Escape, typed on purpose, is no stop key: no question about it.
  await addMacro('Save then escape');
  await startRecording();
  await typeInFixture('s');
  xdotool('key', 'ctrl+s');
  await sleep(200);
  xdotool('key', 'Escape');
  await sleep(1200);
  await page.clickText('Stop Recording');
  const endings = await waitFor('the steps of the recording', async () => {
    const summaries = await stepSummaries();
    return summaries.some((text) => text.includes('Escape')) ? summaries : undefined;
  }, 20000);
  await sleep(500);
  assert.ok(!(await pageText('Stop shortcut detected')), `no stop-shortcut question after ${JSON.stringify(endings)}`);
  assert.deepEqual(endings.slice(-2), ['Press Ctrl + S', 'Press Escape']);
  await page.clickText('Save');
  await waitFor('the editor closed', async () => ((await editorOpen()) ? undefined : true));

  // The Macros view over the accessibility bus: every card holds its handle and its menu as buttons.
  const labels = await storedNames();
  // From the first card's handle the keyboard reaches its menu, then its selecting control, which rings the card.
  page.focusWindow();
  await page.query(`document.querySelector('.macro-card__handle').focus(); return null;`);
  const TAB = '\uE004';
  for (const key of [TAB, TAB]) {
    await page.session.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
    });
  }
  assert.ok(await page.query(`return document.activeElement?.classList.contains('macro-card__select') ?? false`), 'Tab reaches the card');
  await page.screenshot('e2e-editor-macros-view.png');
  const elements = await waitFor('the cards on the accessibility bus', () => {
    const lines = execFileSync(treeHelper, [String(page.pid)], { encoding: 'utf8', maxBuffer: 64 << 20 }).split('\n').filter(Boolean);
    const read = lines.map((line) => JSON.parse(line));
    return read.some((element) => element.name === `Edit ${labels[0]}`) ? read : undefined;
  }, 30000);
  const inside = (outer, inner) => inner.path.length > outer.path.length && outer.path.every((index, at) => inner.path[at] === index);
  const isButton = (element) => /button/.test(element.role);
  for (const label of labels) {
    const card = elements.find((element) => element.role === 'list item' && element.name === label);
    assert.ok(card, `a list item for ${label}`);
    const buttons = elements.filter((element) => inside(card, element) && isButton(element)).map((element) => element.name);
    assert.ok(buttons.includes(`Edit ${label}`), `"Edit ${label}" is a button of its card: ${JSON.stringify(buttons)}`);
    assert.ok(buttons.includes(`Drag to reorder ${label}`), `"Drag to reorder ${label}" is a button of its card: ${JSON.stringify(buttons)}`);
    assert.ok(buttons.includes(label), `the card's selecting control is a button: ${JSON.stringify(buttons)}`);
  }
  console.log(`e2e: counts ${first} then ${second}; steps ending ${JSON.stringify(endings.slice(-2))}; cards ${JSON.stringify(labels)} read over the accessibility bus`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-editor-failure.png').catch(() => {});
} finally {
  fixture?.child.kill('SIGTERM');
  if (page && !(await closeCleanly(page.session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
