// A notification daemon (dunst) of the test's own session bus, for the end-to-end flows that check what reaches
// the desktop: the notifications it holds and their bodies. Every wait is bounded.
import { execFileSync, spawn } from 'node:child_process';
import { sleep, waitFor } from './webdriver.mjs';

export function run(command, args) {
  return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 10000 });
}

export function busNameOwned(name) {
  try {
    return run('gdbus', [
      'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.NameHasOwner', name,
    ]).includes('true');
  } catch {
    return false;
  }
}

export async function startNotificationDaemon(env) {
  // Asking the daemon before it holds its name would start a second one through the bus's activation.
  const child = spawn('dunst', [], { env, stdio: 'ignore' });
  const daemon = {
    // The notifications it holds: waiting, shown and in its history; undefined while it is not up.
    count() {
      try {
        return [...run('dunstctl', ['count']).matchAll(/:\s*(\d+)/g)].reduce((sum, match) => sum + Number(match[1]), 0);
      } catch {
        return undefined;
      }
    },
    // The bodies of the notifications it has shown and put in its history, newest first.
    bodies() {
      try {
        return JSON.parse(run('dunstctl', ['history'])).data.flat().map((notification) => notification.body?.data ?? '');
      } catch {
        return [];
      }
    },
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await Promise.race([exited, sleep(5000)]);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    },
  };
  try {
    await waitFor('the notification daemon on the bus', () => (busNameOwned('org.freedesktop.Notifications') ? true : undefined));
  } catch (error) {
    await daemon.stop();
    throw error;
  }
  return daemon;
}
