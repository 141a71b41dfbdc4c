// The main window's page under WebKitWebDriver, for the end-to-end flows: opening the application, clicking and
// reading the page like a user, calling commands through the bridge, screenshots from the X server, and real
// pointer drags through xdotool. Every wait is bounded.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { WebDriverSession, invokeScript, sleep, waitFor } from './webdriver.mjs';
import { captureWindow } from './window_capture.mjs';

function mainWindowId(pid) {
  let ids;
  try {
    ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
      .split('\n')
      .filter(Boolean);
  } catch {
    // A window that went while the search walked the tree (a window manager's frames come and go as the
    // windows map) ends the search with an error: looked at again by the caller's wait.
    return undefined;
  }
  for (const id of ids) {
    // A window that goes while it is looked at (the splash handing over) is passed over, as the driver's lookup does.
    let info;
    try {
      info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    } catch {
      continue;
    }
    if (/Width:\s+1200/.test(info)) return id;
  }
  return undefined;
}

export class MainPage {
  constructor(session, pid, artefacts) {
    this.session = session;
    this.pid = pid;
    this.artefacts = artefacts;
  }

  static async open(env, binary, artefacts = process.env.PELLIQUART_ARTEFACTS ?? '.') {
    const session = await WebDriverSession.start({ binary, env });
    // On a loaded machine the driver's session can answer before its stand-in has the application as a child.
    const pid = await waitFor('the application process', () => session.applicationPid() ?? undefined, 30000);
    const page = new MainPage(session, pid, artefacts);
    await waitFor('the main page', () => session.findPage('index.html').then((handle) => handle ?? undefined), 30000);
    await session.switchTo(await session.findPage('index.html'));
    page.windowId = await waitFor('the main window on screen', () => mainWindowId(page.pid), 30000);
    return page;
  }

  query(script) {
    return this.session.execute(script);
  }

  async element(using, value) {
    const found = await this.session.command('POST', '/element', { using, value });
    return Object.values(found)[0];
  }

  // Clicks like a user would, through the driver's element click (scrolls into view, checks it is hit).
  async click(selector) {
    const element = await this.element('css selector', selector);
    await this.session.command('POST', `/element/${element}/click`, {});
  }

  async clickText(text) {
    const element = await this.element('xpath', `//button[normalize-space(.)=${JSON.stringify(text)}]`);
    await this.session.command('POST', `/element/${element}/click`, {});
  }

  waitForText(text, limitMs = 15000) {
    return waitFor(
      `"${text}" on the page`,
      async () => ((await this.query(`return document.body.innerText.includes(${JSON.stringify(text)})`)) ? true : undefined),
      limitMs,
    );
  }

  // Gives a text field a value as typing would: the page sees an input event.
  async fillField(selector, value) {
    await this.query(`
      const field = document.querySelector(${JSON.stringify(selector)});
      field.value = ${JSON.stringify(value)};
      field.dispatchEvent(new Event('input', { bubbles: true }));
      return null;`);
  }

  call(cmd, args = {}) {
    return this.session.executeAsync(invokeScript, [cmd, args]);
  }

  // A new macro's editor from the Macros view, named.
  async openNewMacroEditor(name) {
    await this.click('.sidebar-nav-item[data-nav="macros"]');
    await this.waitForText('Add Macro');
    await this.clickText('Add Macro');
    await this.waitForText('Add macro');
    await this.fillField('input[placeholder="Macro name"]', name);
  }

  // The editor's steps, as their rows read.
  stepSummaries() {
    return this.query(`return [...document.querySelectorAll('.step-row__summary')].map((node) => node.textContent);`);
  }

  // The editor's outcome of its last Test, or null before one.
  lastTest() {
    return this.query(`return document.querySelector('.macro-editor__last-test')?.textContent ?? null;`);
  }

  // Whether the editor's Test is still playing.
  testing() {
    return this.query(
      `return document.body.innerText.includes('Testing...') || !!document.querySelector('.macro-button--stop')`,
    );
  }

  // The first launch's onboarding is not what these flows test: the flag is stored and the page loaded again.
  async completeFirstLaunch() {
    await waitFor('the bridge', async () => ((await this.call('get_first_launch_completed')).err ? undefined : true), 30000);
    await this.call('set_first_launch_completed', { completed: true });
    await this.reload();
    await waitFor('no dialog', async () => ((await this.query(`return document.querySelectorAll('[role="dialog"]').length`)) === 0 ? true : undefined));
    await this.settleMiniPlayer();
  }

  // Loads the page again and waits for the new document's shell. The old document is marked first: until the
  // reload replaces it, its shell would answer the probe and a click would then reach a half-built page.
  async reload() {
    await this.query('window.__reloadPending = true; location.reload(); return null;');
    const probe = `return !window.__reloadPending && !!document.querySelector('.sidebar-nav-item')`;
    await waitFor('the shell', async () => ((await this.query(probe).catch(() => false)) ? true : undefined), 30000);
  }

  // Once its state has loaded the page shows the mini player when its preference is on (the default), and
  // showing it takes the keyboard focus: wait for the strip, so that a later focusWindow keeps the focus.
  async settleMiniPlayer() {
    const preferences = await this.call('load_preferences');
    if (preferences.ok?.showMiniPlayer === false) return;
    const x11 = (command, args) => {
      try {
        return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
      } catch {
        return ''; // no window found, or one closed between two questions
      }
    };
    await waitFor('the mini player shown', () => {
      const ids = x11('xdotool', ['search', '--onlyvisible', '--name', 'Pelliquart']).split('\n').filter(Boolean);
      const strip = ids.some((id) => {
        const info = x11('xwininfo', ['-id', id]);
        return /Width:\s+400\b/.test(info) && /Height:\s+52\b/.test(info);
      });
      return strip ? true : undefined;
    });
  }

  // From the X server: a still page painted on the CPU gives the driver's screenshot no next paint to wait for.
  async screenshot(name) {
    await sleep(350);
    await captureWindow(this.windowId, join(this.artefacts, name));
  }

  // Clicks what opens a save dialog (the application's next new window) and answers the dialog as a user would:
  // `typed` (a path, or a bare name for the folder the dialog shows) in its name field, then Enter.
  async saveThroughDialog(selector, typed) {
    const windows = () =>
      execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(this.pid)], { encoding: 'utf8' }).split('\n').filter(Boolean);
    const before = new Set(windows());
    await this.click(selector);
    const dialog = await waitFor('the save dialog', () => windows().find((id) => !before.has(id)), 20000);
    // The dialog fills its name field once mapped; typing earlier would be overwritten.
    await sleep(800);
    execFileSync('xdotool', ['windowfocus', '--sync', dialog]);
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
    execFileSync('xdotool', ['type', '--delay', '20', typed]);
    execFileSync('xdotool', ['key', 'Return']);
  }

  focusWindow() {
    execFileSync('xdotool', ['windowfocus', '--sync', this.windowId]);
  }

  // Where the page's (0, 0) lies on the screen: the pointer is moved over the page and the page reports it.
  async pageOrigin() {
    await this.query(`window.__pointer = null; document.addEventListener('mousemove', (event) => {
      window.__pointer = [event.screenX, event.screenY, event.clientX, event.clientY];
    }, { once: true }); return null;`);
    const info = execFileSync('xwininfo', ['-id', this.windowId], { encoding: 'utf8' });
    const x = Number(info.match(/Absolute upper-left X:\s+(-?\d+)/)[1]);
    const y = Number(info.match(/Absolute upper-left Y:\s+(-?\d+)/)[1]);
    const height = Number(info.match(/Height:\s+(\d+)/)[1]);
    const at = [x + 300, y + Math.round(height / 2)];
    execFileSync('xdotool', ['mousemove', '--sync', at[0], at[1]].map(String));
    // Null until the move reaches the page: on a busy machine the first look can come before it.
    const [, , clientX, clientY] = await waitFor('the pointer over the page', async () => (await this.query('return window.__pointer')) ?? undefined);
    return [at[0] - clientX, at[1] - clientY];
  }

  async centreOnScreen(selector) {
    const [originX, originY] = await this.pageOrigin();
    const rect = await this.query(`const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];`);
    return [Math.round(originX + rect[0]), Math.round(originY + rect[1])];
  }

  // A real pointer drag from one element's centre onto another's, in small steps.
  async dragOnScreen(fromSelector, toSelector) {
    const from = await this.centreOnScreen(fromSelector);
    const to = await this.centreOnScreen(toSelector);
    const xdotool = (...args) => execFileSync('xdotool', args.map(String));
    xdotool('mousemove', '--sync', ...from);
    xdotool('mousedown', 1);
    const steps = 20;
    for (let step = 1; step <= steps; step++) {
      xdotool('mousemove', '--sync', Math.round(from[0] + ((to[0] - from[0]) * step) / steps), Math.round(from[1] + ((to[1] - from[1]) * step) / steps));
      await sleep(30);
    }
    await sleep(200);
    xdotool('mouseup', 1);
  }

  async close() {
    return this.session.close();
  }
}
