// The three ways a user quits the application, for the end-to-end tests: the menu's Quit (its action over the
// session bus), the tray menu's "Quit Application" (a click over the tray menu's own bus interface, as a
// panel sends it) and SIGTERM. Each way is armed first, so that finding the bus objects is not counted in the
// time from the quit to the exit; `fire` then quits at once.
import { execFileSync } from 'node:child_process';

const busName = 'com.pelliquart.app';
const trayMenu = '/org/ayatana/NotificationItem/pelliquart_tray/Menu';

function gdbus(objectPath, method, ...args) {
  return execFileSync(
    'gdbus',
    ['call', '--session', '--dest', busName, '--object-path', objectPath, '--method', method, '--', ...args],
    { encoding: 'utf8', timeout: 5000 },
  );
}

// The id of the tray menu's item with that label, read from the menu's layout.
function trayItemId(label) {
  const layout = gdbus(trayMenu, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '["label"]');
  const found = new RegExp(`\\((\\d+), \\{'label': <'${label}'>\\}`).exec(layout);
  if (!found) throw new Error(`no tray item "${label}" in ${layout}`);
  return found[1];
}

export const quitWays = {
  menu: () => () => gdbus('/com/pelliquart/app', 'org.gtk.Actions.Activate', 'quit', '[]', '{}'),
  tray: () => {
    const id = trayItemId('Quit Application');
    return () => gdbus(trayMenu, 'com.canonical.dbusmenu.Event', id, 'clicked', '<int32 0>', '0');
  },
  sigterm: (pid) => () => process.kill(pid, 'SIGTERM'),
};
