// End-to-end: the real executable under WebKitWebDriver. At start only the splash window is mapped (300 x 300,
// centred, undecorated, above others); its progress runs; the main window then shows at 1200 x 780 and the
// splash window is gone; a page's command round trip and events from the back end reach the page; refused
// calls answer their texts, also those of a message in parts. Screenshots go to the artefact folder.
// Usage: node app_start_e2e.mjs <pelliquart executable> <artefact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { WebDriverSession, closeCleanly, invokeScript, sleep, waitFor } from '../support/webdriver.mjs';
import { captureWindow } from '../support/window_capture.mjs';

const [binary, artefacts] = process.argv.slice(2);
if (!binary || !artefacts) {
  console.error('usage: app_start_e2e.mjs <pelliquart executable> <artefact folder>');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });

function x11(command, args) {
  try {
    // A window may close between two questions; its error says nothing about the application.
    return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

// The mapped top-level windows of the process, with geometry and the hints the window manager reads.
function mappedWindows(pid) {
  const ids = x11('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).split('\n').filter(Boolean);
  return ids.map((id) => {
    const info = x11('xwininfo', ['-id', id]);
    const number = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1]);
    const motif = x11('xprop', ['-id', id, '_MOTIF_WM_HINTS']);
    const hints = motif.includes('=') ? motif.split('=')[1].split(',').map((v) => Number(v.trim())) : [];
    return {
      id,
      x: number('Absolute upper-left X'),
      y: number('Absolute upper-left Y'),
      width: number('Width'),
      height: number('Height'),
      // Motif hints: flags bit 1 says the decorations field is set; 0 decorations means none.
      decorated: !(hints.length >= 3 && (hints[0] & 2) !== 0 && hints[2] === 0),
      above: x11('xprop', ['-id', id, '_NET_WM_STATE']).includes('_NET_WM_STATE_ABOVE'),
    };
  });
}

function screenSize() {
  const info = x11('xwininfo', ['-root']);
  return {
    width: Number(info.match(/Width:\s+(\d+)/)[1]),
    height: Number(info.match(/Height:\s+(\d+)/)[1]),
  };
}


const data = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-'));
// The application runs under a umask that takes nothing away, with folders an older version left open to
// everyone: its private files must be private all the same.
const runtime = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-runtime-'));
const cache = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-cache-'));
for (const loose of [join(runtime, 'com.pelliquart.app'), join(data, 'com.pelliquart.app', 'webkit', 'data')]) {
  mkdirSync(loose, { recursive: true });
  chmodSync(loose, 0o777);
}
const env = { ...process.env, XDG_DATA_HOME: data, XDG_RUNTIME_DIR: runtime, XDG_CACHE_HOME: cache };
process.umask(0);
const modeOf = (path) => statSync(path).mode & 0o777;
// Where the flow has got to and when: a run that the test's time limit ends shows the wait it was in.
const begun = performance.now();
const reached = (what) => console.log(`app_start: ${what} after ${((performance.now() - begun) / 1000).toFixed(1)} s`);
let session;
let failed = false;
try {
  session = await WebDriverSession.start({ binary, env });
  const pid = await waitFor('the application process', () => session.applicationPid() ?? undefined);
  reached('the driver\'s session');

  // At start: exactly one mapped window, the splash.
  const screen = screenSize();
  const atStart = await waitFor('the splash window', () => {
    const windows = mappedWindows(pid);
    return windows.length > 0 ? windows : undefined;
  });
  assert.equal(atStart.length, 1, `one mapped window at start, got ${JSON.stringify(atStart)}`);
  const [splashWindow] = atStart;
  assert.deepEqual([splashWindow.width, splashWindow.height], [300, 300]);
  assert.deepEqual([splashWindow.x, splashWindow.y], [(screen.width - 300) / 2, (screen.height - 300) / 2]);
  assert.equal(splashWindow.decorated, false, 'the splash window has no decorations');
  assert.equal(splashWindow.above, true, 'the splash window stays above others');
  reached('the splash window');

  // The progress runs: the bar moves from empty, in steps of ten.
  const splash = await session.findPage('splash.html');
  assert.ok(splash, 'the splash page is open');
  const widths = new Set();
  let shotTaken = false;
  for (const deadline = performance.now() + 15000; performance.now() < deadline; ) {
    const width = await session
      .execute('return document.querySelector(".splash-progress-bar")?.style.width ?? null')
      .catch(() => undefined);
    if (width === undefined) break; // the splash window has closed
    if (width) widths.add(width);
    // From the X server: a driver's screenshot still pending when the splash window closes crashes WebKit in
    // the application's process. The window may be gone already; the next reading then ends the loop.
    if (!shotTaken && width && width !== '0%') {
      try {
        execFileSync('import', ['-window', splashWindow.id, join(artefacts, 'e2e-splash.png')], { stdio: 'ignore' });
        shotTaken = true;
      } catch {}
    }
    if (width === '100%') break;
    await sleep(15);
  }
  const steps = [...widths].map((width) => Number.parseInt(width, 10));
  // The bar starts empty, so any width above zero shows it moved; on a busy machine the page may be read
  // first when it is already at its last step before the hand-over.
  assert.ok(steps.some((step) => step > 0), `the progress moved, saw ${JSON.stringify([...widths])}`);
  for (const step of steps) assert.ok(step % 10 === 0 && step >= 0 && step <= 100, `step ${step}`);

  // The main window shows at its size and the splash window goes.
  // The mini player's strip may show beside it: its preference is on by default.
  const isMiniPlayer = (window) => window.width === 400 && window.height === 52;
  const afterHandOver = await waitFor('the main window alone', () => {
    const windows = mappedWindows(pid).filter((window) => !isMiniPlayer(window));
    return windows.length === 1 && windows[0].width === 1200 ? windows : undefined;
  });
  assert.deepEqual([afterHandOver[0].width, afterHandOver[0].height], [1200, 780]);
  assert.equal(afterHandOver[0].decorated, true, 'the main window has decorations');
  reached('the main window');
  const main = await session.findPage('index.html');
  assert.ok(main, 'the main page is open');
  assert.equal(await session.findPage('splash.html'), null, 'the splash page has closed');
  await session.switchTo(main);
  // From the X server: the driver's screenshot waits for the view's next paint, and a still page painted on
  // the CPU does not paint again.
  await captureWindow(afterHandOver[0].id, join(artefacts, 'e2e-main.png'));
  execFileSync('import', ['-window', 'root', join(artefacts, 'e2e-screen.png')]);

  // Events from the back end reach the page through the receiver the page's bridge installs.
  await session.execute(`
    window.__e2eEvents = [];
    const receive = window.__pelliquartReceiveEvent;
    window.__pelliquartReceiveEvent = (name, payload) => {
      window.__e2eEvents.push({ name, payload });
      return receive && receive(name, payload);
    };
    return null;`);
  const call = (cmd, args = {}) => session.executeAsync(invokeScript, [cmd, args]);
  reached('the main page');

  assert.deepEqual(await call('greet', { name: 'e2e' }), {
    ok: "Hello, e2e! You've been greeted from the C++ back end!",
  });
  assert.deepEqual(await call('plugin:app|version'), { ok: '2.1.2' });
  assert.deepEqual(await call('no_such_command'), { err: 'Command no_such_command not found' });
  assert.deepEqual(await call('plugin:window|hide'), { err: 'Command plugin:window|hide not allowed by ACL' });
  assert.deepEqual(await call('plugin:opener|open_url', { url: 'file:///etc/passwd' }), {
    err: 'Not allowed to open URL file:///etc/passwd',
  });
  assert.deepEqual(await call('toggle_mini_player_off'), { ok: null });

  // A message in parts joins the same text as a whole message and meets the same checks; a refused one keeps
  // nothing. Ids far above the page's own, so the page's kept lists are not touched.
  const post = (message) =>
    session.executeAsync(
      `const done = arguments[arguments.length - 1];
      window.webkit.messageHandlers.pelliquart.postMessage(arguments[0]).then(
        (reply) => done({ ok: JSON.parse(reply) }),
        (error) => done({ err: error instanceof Error ? error.message : String(error) }));`,
      [message],
    );
  const id = 1e9;
  const greeting = "Hello, parts! You've been greeted from the C++ back end!";
  const greet = (...parts) => ({ text: ['{"cmd":"greet","args":', ...parts, '}'] });
  const partsCases = [
    ['a message that only keeps answers null', { keep: [[id, '{"name":"parts"}']] }, { ok: null }],
    ['a kept piece joins the command', greet(id), { ok: greeting }],
    ['and stays kept', greet(id), { ok: greeting }],
    ['a piece never kept', greet(id + 1), { err: `Invalid bridge message: no kept piece ${id + 1}` }],
    ['a piece dropped by the same message', { drop: [id], ...greet(id) }, { err: `Invalid bridge message: no kept piece ${id}` }],
    ['after a refused message the piece is still kept', greet(id), { ok: greeting }],
    ['a reset forgets every piece', { reset: true, ...greet(id) }, { err: `Invalid bridge message: no kept piece ${id}` }],
    ['keep is no list', { keep: 'x' }, { err: 'Invalid bridge message: "keep" must be a list of [piece id, text] pairs' }],
    ['a negative id', { keep: [[-1, 'a']] }, { err: 'Invalid bridge message: "keep" must be a list of [piece id, text] pairs' }],
    ['a kept text that is no text', { keep: [[id + 2, 5]] }, { err: 'Invalid bridge message: "keep" must be a list of [piece id, text] pairs' }],
    ['a fractional id in the text', { text: ['{}', 1.5] }, { err: 'Invalid bridge message: "text" must be a list of texts and piece ids' }],
    ['drop holds no ids', { drop: [true] }, { err: 'Invalid bridge message: "drop" must be a list of piece ids' }],
    ['reset is no boolean', { reset: 'yes' }, { err: 'Invalid bridge message: "reset" must be a boolean' }],
    ['the joined text is no JSON object', { text: ['{"cmd":'] }, { err: 'Invalid bridge message: not a JSON object' }],
    ['a key given twice across two parts', { text: ['{"cmd":"greet","args":{"name":"a",', '"name":"b"}}'] }, { err: 'invalid args `name` for command `greet`: duplicate field `name`' }],
    ['an unknown command', { text: ['{"cmd":"nope"}'] }, { err: 'Command nope not found' }],
    ['a list is no message', [id], { err: 'Invalid bridge message: not a JSON text' }],
    ['the piece is kept through all of these refusals', greet(id), { ok: greeting }],
    ['a message that only drops', { drop: [id] }, { ok: null }],
    ['and the dropped piece is gone', greet(id), { err: `Invalid bridge message: no kept piece ${id}` }],
  ];
  for (const [name, message, expected] of partsCases) assert.deepEqual(await post(message), expected, name);

  const events = await waitFor('events from the back end', async () => {
    const seen = await session.execute('return window.__e2eEvents');
    const names = seen.map((event) => event.name);
    return names.includes('mini-player-toggled-off') && names.includes('log://log') ? seen : undefined;
  });
  const toggled = events.find((event) => event.name === 'mini-player-toggled-off');
  assert.equal(toggled.payload, null);
  assert.ok(
    events.some((event) => event.name === 'log://log' && String(event.payload?.message).includes('Greeting user: e2e')),
    'the log line of the greeting reached the page',
  );
  reached('the commands and events');
  // Private files: the tray's folder and icons, and the pages' web data and caches inside the data folder;
  // nothing of WebKit's under the cache folder or beside the data folder.
  const icons = join(runtime, 'com.pelliquart.app');
  assert.equal(modeOf(icons), 0o700, 'the tray icon folder is private');
  const iconFiles = readdirSync(icons);
  assert.ok(iconFiles.length > 0, 'the tray icon was written');
  for (const file of iconFiles) assert.equal(modeOf(join(icons, file)), 0o600, `tray icon ${file}`);
  const web = join(data, 'com.pelliquart.app', 'webkit');
  for (const folder of [web, join(web, 'data'), join(web, 'cache')]) assert.equal(modeOf(folder), 0o700, folder);
  // WebKit's own places: folders named after the program, or after WebKit itself.
  for (const base of [data, cache]) {
    for (const name of [basename(binary), 'webkitgtk']) {
      assert.equal(existsSync(join(base, name)), false, `no web data at ${join(base, name)}`);
    }
  }
  console.log(`e2e: splash widths seen ${JSON.stringify([...widths])}; ${events.length} events reached the page`);
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  if (session && !(await closeCleanly(session))) failed = true;
  reached('the end');
  for (const folder of [data, runtime, cache]) rmSync(folder, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
