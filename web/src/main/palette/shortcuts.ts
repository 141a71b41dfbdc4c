// Which in-page key press does what in which run state. Ctrl stands where a Mac has Command; Meta is taken too.

export type ShortcutAction = 'palette' | 'preferences' | 'start' | 'stop' | 'pause' | 'resume';

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export type ShortcutRunState = 'idle' | 'scheduled' | 'countdown' | 'running' | 'paused' | 'completed';

// The action of a key press, 'ignore' for a handled key that does nothing in this state (its default is still
// prevented), or null for a key that is not ours.
export function shortcutFor(press: KeyPress, runState: ShortcutRunState): ShortcutAction | 'ignore' | null {
  if (!press.ctrlKey && !press.metaKey) return null;
  if (press.key === 'k') return 'palette';
  if (press.key === ',' && !press.shiftKey) return 'preferences';
  if (!press.shiftKey) return null;
  const key = press.key.toLowerCase();
  if (key === 's') {
    if (runState === 'idle') return 'start';
    if (runState === 'running' || runState === 'paused' || runState === 'countdown') return 'stop';
    return 'ignore';
  }
  if (key === 'p') {
    if (runState === 'running') return 'pause';
    if (runState === 'paused') return 'resume';
    return 'ignore';
  }
  return null;
}
