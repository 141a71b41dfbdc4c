// Global shortcut texts: built from a key press ("CommandOrControl+Shift+P") and shown for the platform. Pure.
import { isTabKey } from '../components/tab_key';

export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_KEYS = new Set(['Control', 'Meta', 'Alt', 'Shift']);
const NAMED_KEYS: Record<string, string> = {
  ' ': 'Space',
  Spacebar: 'Space',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
};

// The key's name. Letters and digits come from the physical key, so that Shift+1 reads 1 and not "!" (or
// whatever the layout puts there), and Ctrl+letter is the letter on every layout.
function keyName(press: KeyPress): string {
  const letter = /^Key([A-Z])$/.exec(press.code ?? '');
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(press.code ?? '');
  if (digit) return digit[1];
  if (NAMED_KEYS[press.key]) return NAMED_KEYS[press.key];
  if (/^[a-z]$/i.test(press.key)) return press.key.toUpperCase();
  return press.key;
}

// Keys the page cannot name: a shortcut made of one could never be registered or matched again.
const UNNAMED_KEYS = new Set(['', 'Unidentified', 'Dead', 'Process']);

// None for a bare modifier, a key the page cannot name, a key without a modifier, or Tab and Shift+Tab, which
// move the focus between controls and so are never taken as a shortcut.
export function shortcutFromKeyEvent(press: KeyPress): string | null {
  if (MODIFIER_KEYS.has(press.key) || isTabKey(press) || UNNAMED_KEYS.has(press.key)) return null;
  const parts: string[] = [];
  if (press.metaKey || press.ctrlKey) parts.push('CommandOrControl');
  if (press.altKey) parts.push('Alt');
  if (press.shiftKey) parts.push('Shift');
  if (parts.length === 0) return null;
  return [...parts, keyName(press)].join('+');
}

export function formatShortcutForDisplay(shortcut: string, platform: string): string {
  const onMac = platform.includes('Mac');
  return shortcut
    .replace(/CommandOrControl/g, onMac ? 'Cmd' : 'Ctrl')
    .replace(/Command/g, 'Cmd')
    .replace(/Control/g, 'Ctrl');
}
