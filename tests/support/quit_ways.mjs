// The ways a user quits the application, for the end-to-end tests: the menu's Quit (its action over the
// session bus), the tray menu's "Quit Application" (a click over the tray menu's own bus interface, as a
// panel sends it), SIGTERM, and SIGTERM followed by SIGHUP. Each way is armed first (awaited): the bus
// objects are found and the call is connected to the bus ahead (tests/support/prepared_bus_call.cpp, named
// by PELLIQUART_BUS_CALL), so that `fire` then quits at once and the time from the quit counts the
// application's part alone.
import { execFileSync, spawn } from 'node:child_process';

export const busName = 'com.pelliquart.app';
export const trayMenu = '/org/ayatana/NotificationItem/pelliquart_tray/Menu';

function gdbus(objectPath, method, ...args) {
  return execFileSync(
    'gdbus',
    ['call', '--session', '--dest', busName, '--object-path', objectPath, '--method', method, '--', ...args],
    { encoding: 'utf8', timeout: 5000 },
  );
}

// The id of the tray menu's item with that label, read from the menu's layout.
export function trayItemId(label) {
  const layout = gdbus(trayMenu, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '["label"]');
  const found = new RegExp(`\\((\\d+), \\{'label': <'${label}'>\\}`).exec(layout);
  if (!found) throw new Error(`no tray item "${label}" in ${layout}`);
  return found[1];
}

// Clicks the tray menu's item with that label, as a panel does.
export function clickTrayItem(label) {
  gdbus(trayMenu, 'com.canonical.dbusmenu.Event', trayItemId(label), 'clicked', '<int32 0>', '0');
}

// Resolves, once the helper is connected, with the function that makes the call.
function prepared(objectPath, member, args) {
  const helper = process.env.PELLIQUART_BUS_CALL;
  if (!helper) throw new Error('PELLIQUART_BUS_CALL names no prepared bus call helper');
  const child = spawn(helper, [busName, objectPath, member, args], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`the prepared bus call ended before it was made (${code})`)));
    child.stdout.once('data', () => resolve(() => child.stdin.end('\n')));
  });
}

export const quitWays = {
  menu: () => prepared('/com/pelliquart/app', 'org.gtk.Actions.Activate', "('quit', @av [], @a{sv} {})"),
  tray: () =>
    prepared(trayMenu, 'com.canonical.dbusmenu.Event', `(${trayItemId('Quit Application')}, 'clicked', <int32 0>, uint32 0)`),
  sigterm: (pid) => () => process.kill(pid, 'SIGTERM'),
  // As a session that ends: SIGTERM, then SIGHUP while the quit is under way (the process may be gone by then).
  'sigterm then sighup': (pid) => () => {
    process.kill(pid, 'SIGTERM');
    setTimeout(() => {
      try {
        process.kill(pid, 'SIGHUP');
      } catch {
        // already ended
      }
    }, 30);
  },
};
