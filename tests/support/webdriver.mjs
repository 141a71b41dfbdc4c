// A small WebDriver client for the end-to-end tests and benchmarks: starts WebKitWebDriver on a free local
// port, opens a session that launches the application in its automation mode, and sends commands over plain
// HTTP. Every wait is bounded; `close` ends the session, the driver and anything they left running.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'node:net';

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Whether a process of that id still exists.
export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Polls `probe` until it answers something other than undefined; fails after `limitMs`.
export async function waitFor(what, probe, limitMs = 15000) {
  const deadline = performance.now() + limitMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

// A command through the same message handler that the pages' bridge module uses, in its wire form, for
// execute-async-script; resolves with {ok: <parsed JSON>} or {err: <text>}.
export const invokeScript = `
  const [cmd, args, done] = arguments;
  window.webkit.messageHandlers.pelliquart.postMessage(JSON.stringify({ cmd, args }))
    .then((reply) => done({ ok: JSON.parse(reply) }), (error) => done({ err: String(error?.message ?? error) }));
`;

// Process ids of `root` and all its descendants, from /proc.
export function processTree(root) {
  const children = new Map();
  for (const line of execFileSync('ps', ['-eo', 'pid=,ppid='], { encoding: 'utf8' }).split('\n')) {
    const [pid, ppid] = line.trim().split(/\s+/).map(Number);
    if (!pid) continue;
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  const tree = [];
  const pending = [root];
  while (pending.length > 0) {
    const pid = pending.pop();
    tree.push(pid);
    pending.push(...(children.get(pid) ?? []));
  }
  return tree;
}

export class WebDriverSession {
  static async start({ binary, args = ['--automation'], env = process.env, startTimeoutMs = 30000 }) {
    const port = await freePort();
    // The driver starts the application through a stand-in that keeps its exit status and standard error.
    const record = mkdtempSync(join(tmpdir(), 'pelliquart-e2e-run-'));
    const driverEnv = { ...env, ...localFilesOnly, PELLIQUART_E2E_APP: binary, PELLIQUART_E2E_RECORD: record };
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: driverEnv,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let driverErrors = '';
    driver.stderr.on('data', (chunk) => (driverErrors += chunk));
    const session = new WebDriverSession(port, driver, record);
    const deadline = performance.now() + startTimeoutMs;
    for (;;) {
      try {
        await session.request('GET', '/status');
        break;
      } catch (error) {
        if (performance.now() > deadline) throw new Error(`WebKitWebDriver did not start: ${error}\n${driverErrors}`);
        await sleep(50);
      }
    }
    session.startedAt = Date.now();
    const created = await session.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: appUnderTest, args } } },
    });
    session.id = created.sessionId;
    return session;
  }

  constructor(port, driver, record) {
    this.port = port;
    this.driver = driver;
    this.record = record;
    this.id = null;
  }

  async request(method, path, body, timeoutMs = 30000) {
    const response = await fetch(`http://127.0.0.1:${this.port}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value ?? answer)}`);
    return answer.value;
  }

  command(method, path, body, timeoutMs) {
    return this.request(method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  windowHandles() {
    return this.command('GET', '/window/handles');
  }

  switchTo(handle) {
    return this.command('POST', '/window', { handle });
  }

  url() {
    return this.command('GET', '/url');
  }

  execute(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  executeAsync(script, args = [], timeoutMs = 60000) {
    return this.command('POST', '/execute/async', { script, args }, timeoutMs + 5000);
  }

  screenshot() {
    return this.command('GET', '/screenshot');
  }

  // The handle of the application's window whose document is `page`, or none. A window that closes while the
  // others are looked at (the splash handing over) is passed over.
  async findPage(page) {
    for (const handle of await this.windowHandles()) {
      const switched = await this.switchTo(handle).then(
        () => true,
        () => false,
      );
      if (!switched) continue;
      const url = await this.url().catch(() => '');
      if (url.endsWith(`/${page}`)) return handle;
    }
    return null;
  }

  // The application's process, as the stand-in that started it recorded it; null until then.
  applicationPid() {
    const path = join(this.record, 'pid');
    if (!existsSync(path)) return null;
    const pid = Number.parseInt(readFileSync(path, 'utf8'), 10);
    return Number.isInteger(pid) && pid > 0 ? pid : null;
  }

  async close() {
    const leftovers = processTree(this.driver.pid);
    if (this.id) await this.request('DELETE', `/session/${this.id}`, undefined, 10000).catch(() => {});
    this.driver.kill('SIGTERM');
    // Bounded against an application that hangs at its exit; a loaded machine takes seconds to end one.
    const deadline = performance.now() + 15000;
    while (performance.now() < deadline && leftovers.some(isAlive)) await sleep(50);
    const remaining = leftovers.filter(isAlive);
    for (const pid of remaining) process.kill(pid, 'SIGKILL');
    this.judgeEnding();
    return remaining;
  }

  // Shows the application's standard error with the test's output, and throws when the run did not end
  // cleanly: an exit status other than 0 (a crash at exit among them), or a GLib critical or warning, or a
  // sanitizer report on its standard error.
  judgeEnding() {
    const read = (name) => {
      const path = join(this.record, name);
      return existsSync(path) ? readFileSync(path, 'utf8') : null;
    };
    const status = read('status');
    const errors = read('stderr') ?? '';
    rmSync(this.record, { recursive: true, force: true });
    if (errors.trim() !== '') console.error(`application standard error:\n${errors}`);
    const problems = [];
    if (status === null) problems.push('the application did not end by itself');
    else if (status.trim() !== '0') problems.push(`the application ended with status ${status.trim()}`);
    const reported = errors.split('\n').filter((line) => unwantedOutput.test(line));
    if (reported.length > 0) problems.push(`the application reported: ${reported.join(' | ')}`);
    if (problems.length > 0) throw new Error(problems.join('; '));
  }
}

const appUnderTest = join(dirname(fileURLToPath(import.meta.url)), 'app_under_test.sh');

// GIO kept to the local file system and its own volume monitor. Where a desktop's virtual file system is
// installed, GIO otherwise loads it into the application (a file dialog is enough) and it looks for its daemon
// under the test's own HOME and session bus, warning on every lookup; those warnings are the desktop's, and the
// warnings of our own code must stay the only ones that fail a run.
const localFilesOnly = { GIO_USE_VFS: 'local', GIO_USE_VOLUME_MONITOR: 'unix' };

// Lines that no clean run prints: GLib criticals and warnings, sanitizer reports.
const unwantedOutput = /(CRITICAL|WARNING) \*\*|ERROR: (Address|Leak|Thread)Sanitizer|runtime error:/;

// Ends a session; false when it left processes behind (they are killed and named on the error output) or the
// application did not end cleanly (said on the error output).
export async function closeCleanly(session) {
  let leftovers;
  try {
    leftovers = await session.close();
  } catch (error) {
    console.error(error.message);
    return false;
  }
  if (leftovers.length === 0) return true;
  console.error(`processes left behind and killed: ${leftovers.join(' ')}`);
  return false;
}

// The page actions that flow scripts share: a command through the bridge (throws on an error answer), an element's
// text, a click on the first match of a selector, and a click on the enabled button with exactly this label.
export function pageActions(session) {
  return {
    call: async (cmd, args = {}) => {
      const answer = await session.executeAsync(invokeScript, [cmd, args]);
      if ('err' in answer) throw new Error(`${cmd}: ${answer.err}`);
      return answer.ok;
    },
    text: (selector) =>
      session.execute('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [selector]),
    click: (selector) =>
      session.execute('const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true;', [
        selector,
      ]),
    clickButton: (label) =>
      session.execute(
        `const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
         if (!b) return false; b.click(); return true;`,
        [label],
      ),
  };
}
