// End-to-end: the main page's root and shell on the end-to-end build of the real executable. A first launch shows
// the onboarding and completing it stores the flag; every sidebar item shows its view and the active marker;
// Settings twice opens and closes the preferences; the sidebar collapses and expands; a render error gives the
// crash screen and exactly one recovery file; a second start goes straight to the shell; the page's security
// policy refused nothing. Screenshots of each view, expanded and collapsed, go to the artefact folder.
// Usage: node main_shell_e2e.mjs <pelliquart_e2e executable> <artefact folder> <web folder>
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MainPage } from '../support/main_page.mjs';
import { closeCleanly, sleep, waitFor } from '../support/webdriver.mjs';

const [binary, artefacts, web] = process.argv.slice(2);
if (!binary || !artefacts || !web) {
  console.error('usage: main_shell_e2e.mjs <pelliquart_e2e executable> <artefact folder> <web folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

const VIEWS = [
  // The dashboard has no title of its own; its progress ring shows it.
  { id: 'home', title: null },
  { id: 'macros', title: 'Macros' },
  { id: 'schedule', title: 'Schedule' },
  { id: 'activity', title: 'Activity' },
  { id: 'keep-awake', title: 'Keep Awake' },
  { id: 'about', title: 'Pelliquart' },
];
const CSP_LINE = 'Content security policy violation';

// The probes of the end-to-end build must never reach the delivered pages.
function scriptsOf(folder) {
  const assets = join(web, folder, 'assets');
  return readdirSync(assets)
    .filter((name) => name.endsWith('.js'))
    .map((name) => readFileSync(join(assets, name), 'utf8'))
    .join('\n');
}
for (const marker of ['pelliquart-test-crash', CSP_LINE]) {
  assert.ok(!scriptsOf('dist').includes(marker), `the delivered pages carry no "${marker}"`);
  assert.ok(scriptsOf('dist-e2e').includes(marker), `the end-to-end pages carry "${marker}"`);
}

const shellState = `
  const active = [...document.querySelectorAll('.sidebar-nav-item--active')].map((node) => node.dataset.nav);
  const current = [...document.querySelectorAll('[aria-current="page"]')].map((node) => node.dataset.nav);
  return {
    title: document.querySelector('.pelliquart-main h1, .pelliquart-main h2')?.textContent ?? null,
    ring: document.querySelector('.pelliquart-main .countdown-ring') !== null,
    view: document.querySelector('.pelliquart-main')?.dataset.view ?? null,
    active, current,
    expanded: document.querySelector('.collapsible-sidebar')?.classList.contains('collapsible-sidebar--expanded'),
    width: document.querySelector('.collapsible-sidebar')?.getBoundingClientRect().width,
    labels: document.querySelectorAll('.sidebar-nav-item__label').length,
    tooltips: [...document.querySelectorAll('.sidebar-nav-item [role="tooltip"]')].map((node) => node.textContent),
    dialogs: document.querySelectorAll('[role="dialog"]').length,
    crashed: document.body.innerText.includes('Something went wrong'),
  };`;

const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-shell-'));
const appData = join(data, 'com.pelliquart.app');
const env = { ...process.env, XDG_DATA_HOME: data };
let page;
let failed = false;
try {
  // First launch: the onboarding over the shell.
  page = await MainPage.open(env, binary, artefacts);
  await page.waitForText('Welcome to Pelliquart', 30000);
  await page.screenshot('e2e-onboarding-welcome.png');
  await page.clickText('Get Started');
  // Under the test's X server the display offers what input needs, so the permission counts as granted: Get
  // Started skips the permission step, or, when pressed before the dialog's first look answered, that step
  // finds the permission and offers Continue.
  const next = await waitFor('the step after Welcome', async () => {
    const text = await page.query('return document.body.innerText');
    if (text.includes('You are All Set!')) return 'done';
    if (text.includes('Permissions Granted')) return 'permissions';
    return undefined;
  });
  if (next === 'permissions') await page.clickText('Continue');
  await page.waitForText('You are All Set!');
  // The tip names the one stop key, the one the recorder honours.
  assert.deepEqual(await page.query(`return [...document.querySelectorAll('.tip-box .key-cap')].map((cap) => cap.textContent)`), ['Ctrl', 'Esc']);
  await page.screenshot('e2e-onboarding-done.png');
  await page.clickText('Start Using Pelliquart');
  await waitFor('the onboarding to close', async () => {
    const now = await page.query(shellState).catch(() => ({}));
    return now.view && now.dialogs === 0 ? true : undefined;
  });
  assert.deepEqual(await page.call('get_first_launch_completed'), { ok: true });
  // The main page paints an opaque background: on a desktop without a compositor a see-through page would keep
  // every earlier frame on screen (the mini player's transparent rules must not reach this page).
  assert.equal(await page.query('return getComputedStyle(document.documentElement).backgroundColor;'), 'rgb(5, 5, 7)');

  // Every view, with the marker on its item alone, expanded and then collapsed.
  for (const collapsed of [false, true]) {
    for (const { id, title } of VIEWS) {
      await page.click(`.sidebar-nav-item[data-nav="${id}"]`);
      const state = await waitFor(`the ${id} view`, async () => {
        const now = await page.query(shellState);
        return now.view === id ? now : undefined;
      });
      assert.equal(state.title, title);
      if (id === 'home') assert.ok(state.ring, 'the dashboard shows its ring');
      assert.deepEqual(state.active, [id]);
      assert.deepEqual(state.current, [id]);
      assert.equal(state.expanded, !collapsed);
      await page.screenshot(`e2e-shell-${id}-${collapsed ? 'collapsed' : 'expanded'}.png`);
    }
    if (!collapsed) {
      await page.click('.sidebar-toggle');
      const state = await waitFor('the collapsed sidebar', async () => {
        const now = await page.query(shellState);
        return now.width === 72 ? now : undefined;
      });
      assert.equal(state.labels, 0);
      assert.deepEqual(state.tooltips, ['Home', 'Macros', 'Schedule', 'Activity', 'Keep Awake', 'Settings', 'About']);
    }
  }
  await page.click('.sidebar-toggle');
  const expanded = await waitFor('the expanded sidebar', async () => {
    const now = await page.query(shellState);
    return now.width === 200 ? now : undefined;
  });
  assert.equal(expanded.labels, 7);

  // Settings twice: the preferences open, then close; the view and its marker stay.
  await page.click('.sidebar-nav-item[data-nav="home"]');
  for (const dialogs of [1, 0]) {
    // The open dialog's layer covers the sidebar, so the second choice goes to the item itself.
    if (dialogs === 1) await page.click('.sidebar-nav-item[data-nav="settings"]');
    else await page.query(`document.querySelector('.sidebar-nav-item[data-nav="settings"]').click(); return null;`);
    const state = await waitFor(`${dialogs} dialog(s)`, async () => {
      const now = await page.query(shellState);
      return now.dialogs === dialogs ? now : undefined;
    });
    if (dialogs === 1) await page.screenshot('e2e-shell-preferences.png');
    assert.deepEqual(state.active, ['home']);
    assert.equal(state.view, 'home');
  }

  // A render error: the crash screen and exactly one recovery file holding the error's message.
  await page.click('.sidebar-nav-item[data-nav="macros"]');
  await page.query(`window.dispatchEvent(new Event('pelliquart-test-crash')); return null;`);
  await page.waitForText('Something went wrong');
  await page.screenshot('e2e-crash-screen.png');
  const recovery = join(appData, 'recovery');
  const records = await waitFor('one recovery file', () => {
    const files = existsSync(recovery) ? readdirSync(recovery).filter((name) => /^crash-\d+\.json$/.test(name)) : [];
    return files.length > 0 ? files : undefined;
  });
  await sleep(300);
  assert.equal(readdirSync(recovery).filter((name) => name.startsWith('crash-')).length, 1, 'exactly one recovery file');
  const record = JSON.parse(readFileSync(join(recovery, records[0]), 'utf8'));
  assert.equal(record.crashInfo.error, 'Crash probe: a render error asked for by the test');
  assert.equal(records[0], `crash-${record.timestamp}.json`);

  // Try Again builds the tree anew: back on Home.
  await page.clickText('Try Again');
  const recovered = await waitFor('the shell again', async () => {
    const now = await page.query(shellState);
    return now.view ? now : undefined;
  });
  assert.equal(recovered.view, 'home');
  assert.equal(recovered.crashed, false);

  assert.ok(await closeCleanly(page.session), 'the first start ends without leaving processes');
  page = undefined;

  // A second start goes straight to the shell.
  page = await MainPage.open(env, binary, artefacts);
  const second = await waitFor('the shell', async () => {
    const now = await page.query(shellState);
    return now.view ? now : undefined;
  }, 30000);
  await sleep(500);
  assert.equal((await page.query(shellState)).dialogs, 0, 'no onboarding on the second start');
  assert.equal(second.view, 'home');
  await page.screenshot('e2e-second-start.png');

  // The security policy refused nothing on either start. The probe itself is proven by a refusal made on purpose.
  const logFile = join(appData, 'logs', 'Pelliquart.log');
  const violations = () => readFileSync(logFile, 'utf8').split('\n').filter((line) => line.includes(CSP_LINE));
  assert.deepEqual(violations(), [], 'no security-policy violation in the log');
  await page.query(`const s = document.createElement('script'); s.textContent = '1'; document.head.append(s); return null;`);
  await waitFor('the deliberate violation in the log', () => (violations().length > 0 ? true : undefined));

  console.log(`e2e: ${VIEWS.length} views in two sidebar states, crash record ${records[0]}`);
} catch (error) {
  failed = true;
  console.error(error);
  if (page) await page.screenshot('e2e-main-shell-failure.png').catch(() => {});
} finally {
  if (page && !(await closeCleanly(page.session))) failed = true;
  rmSync(data, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
