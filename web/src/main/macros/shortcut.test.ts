import { describe, expect, it } from 'vitest';
import { formatShortcutForDisplay, shortcutFromKeyEvent, type KeyPress } from './shortcut';

const press = (key: string, code: string, held: Partial<KeyPress> = {}): KeyPress => ({
  key,
  code,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...held,
});

describe('shortcutFromKeyEvent', () => {
  it.each([
    ['Ctrl+Shift+1 reads the digit, not the shifted character', press('!', 'Digit1', { ctrlKey: true, shiftKey: true }), 'CommandOrControl+Shift+1'],
    ['Ctrl+Shift+P', press('P', 'KeyP', { ctrlKey: true, shiftKey: true }), 'CommandOrControl+Shift+P'],
    ['Meta counts as CommandOrControl', press('p', 'KeyP', { metaKey: true }), 'CommandOrControl+P'],
    ['modifiers in a fixed order', press('k', 'KeyK', { shiftKey: true, altKey: true, ctrlKey: true }), 'CommandOrControl+Alt+Shift+K'],
    ['a letter of another layout comes from its key', press('ф', 'KeyA', { ctrlKey: true }), 'CommandOrControl+A'],
    ['space', press(' ', 'Space', { altKey: true }), 'Alt+Space'],
    ['arrows', press('ArrowUp', 'ArrowUp', { ctrlKey: true }), 'CommandOrControl+Up'],
    ['named keys as they are', press('Backspace', 'Backspace', { altKey: true }), 'Alt+Backspace'],
    ['function keys as named', press('F5', 'F5', { shiftKey: true }), 'Shift+F5'],
    ['Shift alone', press('Shift', 'ShiftLeft', { shiftKey: true }), null],
    ['Control alone', press('Control', 'ControlLeft', { ctrlKey: true }), null],
    ['P without a modifier', press('p', 'KeyP'), null],
    ['Ctrl+Tab moves the focus', press('Tab', 'Tab', { ctrlKey: true }), null],
    ['Shift+Tab reported without a key name', press('Unidentified', 'Tab', { shiftKey: true }), null],
    ['a key the page cannot name', press('Unidentified', '', { ctrlKey: true }), null],
    ['a dead key', press('Dead', 'BracketLeft', { altKey: true }), null],
  ])('%s', (_name, keyPress, expected) => {
    expect(shortcutFromKeyEvent(keyPress)).toBe(expected);
  });
});

describe('formatShortcutForDisplay', () => {
  it.each([
    ['CommandOrControl+Shift+1', 'Linux x86_64', 'Ctrl+Shift+1'],
    ['CommandOrControl+Shift+P', 'MacIntel', 'Cmd+Shift+P'],
    ['Command+Control+A', 'Linux x86_64', 'Cmd+Ctrl+A'],
  ])('%s on %s reads %s', (shortcut, platform, expected) => {
    expect(formatShortcutForDisplay(shortcut, platform)).toBe(expected);
  });
});
