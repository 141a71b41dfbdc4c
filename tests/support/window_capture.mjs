// Pictures of one window from the X server for the end-to-end flows, with no other window painted over it. The
// session has no compositor (and mostly no window manager), so the server keeps no picture of a covered part: a
// notification popup (the daemon's windows sit at the screen's top right) or any other window above the one
// captured comes out as a box over it. The window is raised above such windows first, and the picture is taken
// again when one was mapped over it meanwhile.
import { execFileSync } from 'node:child_process';
import { sleep } from './webdriver.mjs';

// How long a raised window takes to paint the part it had not shown: the expose is answered from the view's
// last frame, without the page painting anew. Kept short: the runs flow captures states that last a second.
const REPAINT_MS = 150;
const ATTEMPTS = 3;

const run = (command, args) => {
  try {
    return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return ''; // a window that went away between two questions
  }
};

// The top-level windows from the top of the stack down, with their places on the screen.
function stack() {
  const windows = [];
  for (const line of run('xwininfo', ['-root', '-children']).split('\n')) {
    const match = line.match(/^\s+(0x[0-9a-f]+)\b.*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s/);
    if (!match) continue;
    const [, id, width, height, x, y] = match;
    windows.push({ id: Number(id), width: Number(width), height: Number(height), x: Number(x), y: Number(y) });
  }
  return windows;
}

const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const viewable = (id) => /Map State:\s+IsViewable/.test(run('xwininfo', ['-id', String(id)]));

// The root's child that holds `windowId`: the window itself with no window manager, the frame that a window
// manager put around it otherwise. Stacking is among these.
export function topLevelOf(windowId) {
  let id = Number(windowId);
  for (let depth = 0; depth < 8; depth++) {
    const parent = run('xwininfo', ['-id', String(id), '-tree']).match(/Parent window id: (0x[0-9a-f]+)( \(the root window\))?/);
    if (!parent || parent[2]) return id;
    id = Number(parent[1]);
  }
  return id;
}

// The ids of the viewable top-level windows (frames, under a window manager) stacked above `windowId` that
// cover part of it.
export function windowsOver(windowId) {
  const windows = stack();
  const top = topLevelOf(windowId);
  const index = windows.findIndex((window) => window.id === top);
  if (index < 0) return [];
  const target = windows[index];
  return windows.slice(0, index).filter((window) => overlaps(window, target) && viewable(window.id)).map((window) => window.id);
}

// Writes the picture of `windowId` (a decimal or 0x id) to `path`.
export async function captureWindow(windowId, path) {
  for (let attempt = 1; ; attempt++) {
    if (windowsOver(windowId).length > 0) {
      execFileSync('xdotool', ['windowraise', String(Number(windowId))]);
      await sleep(REPAINT_MS);
    }
    execFileSync('import', ['-window', String(windowId), path]);
    const covering = windowsOver(windowId);
    if (covering.length === 0) return;
    if (attempt === ATTEMPTS) {
      console.error(`window_capture: ${path} was taken with windows ${covering.join(', ')} over it`);
      return;
    }
  }
}
