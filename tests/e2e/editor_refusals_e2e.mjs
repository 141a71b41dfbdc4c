// End-to-end: what the pages show when the store or a field refuses, on the real executable. With the database out
// of reach, Save leaves the editor open with the store's reason, the new macro gets no card, and the draft stays,
// and the editor does not move; once the database is back, Save stores it and closes the editor. On Home, a run
// duration that does not read as a time is refused in its field. Screenshots of both go to the artefact folder.
// Usage: node editor_refusals_e2e.mjs <pelliquart executable> <artefact folder>
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MainPage } from '../support/main_page.mjs';
import { closeCleanly, waitFor } from '../support/webdriver.mjs';

const [binary, artefacts] = process.argv.slice(2);
if (!binary || !artefacts) {
  console.error('usage: editor_refusals_e2e.mjs <pelliquart executable> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-refusals-'));
const env = { ...process.env, XDG_DATA_HOME: data };
const database = join(data, 'com.pelliquart.app', 'pelliquart.db');
const setAside = `${database}.aside`;
let page;
let failed = false;

const text = (selector) => page.query(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
// The text once it shows: undefined (still waiting) while there is none.
const shownText = async (selector) => (await text(selector)) ?? undefined;
const cards = () => page.query(`return document.querySelectorAll('[data-macro-id]').length`);
const storedNames = async () => (await page.call('load_app_state')).ok.macros.map((macro) => macro.name);

try {
  page = await MainPage.open(env, binary, artefacts);
  await page.completeFirstLaunch();
  await page.click('.sidebar-nav-item[data-nav="macros"]');
  await page.waitForText('Add Macro');

  // The database out of reach: a folder stands where its file was, which the store cannot open, as root or not.
  await page.clickText('Add Macro');
  await page.waitForText('Add macro');
  await page.fillField('input[placeholder="Macro name"]', 'Weekly report');
  const cardTop = () => page.query(`return document.querySelector('.macro-editor').getBoundingClientRect().top`);
  const topBefore = await cardTop();
  renameSync(database, setAside);
  mkdirSync(database);
  await page.clickText('Save');
  const refusal = await waitFor('the refusal in the editor', () => shownText('.macro-editor__failure'), 30000);
  assert.match(refusal, /^The macro could not be saved: /);
  assert.equal(await cardTop(), topBefore, 'the editor stays where it was when the refusal appears');
  assert.equal(await text('#macro-editor-title'), 'Add macro', 'the editor stays on the new macro');
  assert.equal(await cards(), 0, 'no card for a macro the store does not hold');
  await page.screenshot('e2e-editor-refused-save.png');

  rmSync(database, { recursive: true });
  renameSync(setAside, database);
  await page.clickText('Save');
  await waitFor('the editor closed', async () => ((await text('.macro-editor')) === null ? true : undefined), 30000);
  assert.deepEqual(await storedNames(), ['Weekly report']);
  assert.equal(await cards(), 1);

  // A run duration that does not read as a time: the field keeps it with a red ring and the reason.
  await page.click('.sidebar-nav-item[data-nav="home"]');
  await page.waitForText('Run Configuration');
  await page.query(`
    const field = document.getElementById('run-duration');
    field.value = '7 hours';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new Event('change', { bubbles: true }));
    return null;`);
  const reason = await waitFor('the refused field', async () => (await shownText('#run-duration-error')) || undefined);
  assert.equal(await page.query(`return document.getElementById('run-duration').getAttribute('aria-invalid')`), 'true');
  await page.screenshot('e2e-home-refused-time-field.png');
  console.log(`e2e: the store's refusal read ${JSON.stringify(refusal)}; the field said ${JSON.stringify(reason)}`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-refusals-failure.png').catch(() => {});
} finally {
  if (page && !(await closeCleanly(page.session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
