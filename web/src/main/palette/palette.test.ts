import { describe, expect, it, vi } from 'vitest';
import { createUiStore } from '../services/ui_store';
import { builtInCommands } from './builtin_commands';
import { createCommandRegistry, groupRows, paletteRows, type CommandContext } from './command_registry';
import { shortcutFor, type ShortcutRunState } from './shortcuts';

vi.mock('../../bridge', () => ({ invoke: vi.fn() }));

function palette(over: Partial<{ left: boolean; right: boolean; call: () => Promise<unknown> }> = {}) {
  const store = createUiStore();
  store.setLeftSidebarVisible(over.left ?? true);
  store.setRightSidebarVisible(over.right ?? true);
  const registry = createCommandRegistry();
  registry.register(builtInCommands(store, over.call ?? (async () => null)));
  const toasts: string[] = [];
  const context: CommandContext = { openPreferences: vi.fn(), showToast: (message, type) => toasts.push(`${type}: ${message}`) };
  const shown = (search: string) => groupRows(paletteRows(registry.list(context, search), search)).map((g) => [g.heading, g.entries.map((e) => e.label)]);
  return { store, registry, context, toasts, shown };
}

describe('palette listing', () => {
  it.each([
    ['', [
      ['Navigation', ['Hide Left Sidebar', 'Hide Right Sidebar']],
      ['Settings', ['Open Preferences']],
      ['Other', ['Close Window', 'Minimize Window', 'Toggle Maximize', 'Enter Fullscreen', 'Exit Fullscreen']],
      ['Debug', ['Test Toast Notification']],
    ]],
    ['toast', [['Debug', ['Test Toast Notification']]]],
    // the description matches, but the id does not hold the characters in order
    ['application', []],
    ['  ', [
      ['Navigation', ['Hide Left Sidebar', 'Hide Right Sidebar']],
      ['Settings', ['Open Preferences']],
      ['Other', ['Close Window', 'Minimize Window', 'Toggle Maximize', 'Enter Fullscreen', 'Exit Fullscreen']],
      ['Debug', ['Test Toast Notification']],
    ]],
    ['PREFERENCES', [['Settings', ['Open Preferences']]]],
  ])('search %j', (search, groups) => {
    expect(palette().shown(search)).toEqual(groups);
  });

  it('ranks the tighter id match first', () => {
    expect(palette().shown('exit')).toEqual([['Other', ['Exit Fullscreen']]]);
    expect(palette().shown('window')[0][1][0]).toBe('Close Window');
  });

  it('offers Show once a sidebar is hidden, and nothing else changes', async () => {
    const { registry, context, store, shown } = palette();
    expect(await registry.execute('hide-left-sidebar', context)).toEqual({ success: true });
    expect(shown('')[0]).toEqual(['Navigation', ['Show Left Sidebar', 'Hide Right Sidebar']]);
    expect(store.getState()).toMatchObject({ leftSidebarVisible: false, rightSidebarVisible: true, preferencesOpen: false });
  });
});

describe('executing', () => {
  it.each([
    ['nope', { success: false, error: "Command 'nope' not found" }],
    ['show-left-sidebar', { success: false, error: "Command 'show-left-sidebar' is not available" }],
    ['open-preferences', { success: true }],
  ])('%s', async (id, result) => {
    const { registry, context } = palette();
    expect(await registry.execute(id, context)).toEqual(result);
  });

  it.each([
    [new Error('boom'), "Failed to execute command 'x': boom"],
    ['text', "Failed to execute command 'x': Unknown error"],
  ])('an action that throws %j', async (thrown, error) => {
    const registry = createCommandRegistry();
    registry.register([{ id: 'x', label: 'X', execute: () => Promise.reject(thrown) }]);
    expect(await registry.execute('x', palette().context)).toEqual({ success: false, error });
  });

  it('registering an id again replaces the entry in its place', () => {
    const registry = createCommandRegistry();
    registry.register([{ id: 'a', label: 'A', execute() {} }, { id: 'b', label: 'B', execute() {} }]);
    registry.register([{ id: 'a', label: 'A2', execute() {} }]);
    expect(registry.list(palette().context, '').map((e) => e.label)).toEqual(['A2', 'B']);
  });

  it.each([
    [new Error('not allowed'), 'error: Failed to minimize window: not allowed'],
    ['denied', 'error: Failed to minimize window: Unknown error'],
  ])('a window operation failure %j becomes a toast', async (failure, toast) => {
    const { registry, context, toasts } = palette({ call: () => Promise.reject(failure) });
    expect(await registry.execute('window-minimize', context)).toEqual({ success: true });
    expect(toasts).toEqual([toast]);
  });
});

describe('palette shortcut labels', () => {
  it('name Control as Ctrl, as every other text of the pages does', () => {
    const { registry, context } = palette({ left: false, right: false });
    const labels = [...registry.list(context, ''), ...palette().registry.list(context, '')].map((entry) => entry.shortcut).filter(Boolean);
    expect(labels).toEqual(expect.arrayContaining(['Ctrl+1', 'Ctrl+2', 'Ctrl+,', 'Ctrl+W', 'Ctrl+M', 'F11']));
    expect(labels.filter((label) => /⌘|Cmd/.test(label!))).toEqual([]);
  });
});

describe('shortcuts by run state', () => {
  const states: ShortcutRunState[] = ['idle', 'scheduled', 'countdown', 'running', 'paused', 'completed'];
  const press = (key: string, mods: Partial<{ ctrl: boolean; meta: boolean; shift: boolean }>) => ({
    key,
    ctrlKey: mods.ctrl ?? false,
    metaKey: mods.meta ?? false,
    shiftKey: mods.shift ?? false,
  });
  // one column per state, in the order above
  it.each([
    ['Ctrl+Shift+S', press('S', { ctrl: true, shift: true }), ['start', 'ignore', 'stop', 'stop', 'stop', 'ignore']],
    ['Meta+Shift+s', press('s', { meta: true, shift: true }), ['start', 'ignore', 'stop', 'stop', 'stop', 'ignore']],
    ['Ctrl+Shift+P', press('P', { ctrl: true, shift: true }), ['ignore', 'ignore', 'ignore', 'pause', 'resume', 'ignore']],
    ['Ctrl+K', press('k', { ctrl: true }), Array(6).fill('palette')],
    ['Ctrl+Shift+K', press('K', { ctrl: true, shift: true }), Array(6).fill(null)],
    ['Ctrl+,', press(',', { ctrl: true }), Array(6).fill('preferences')],
    ['Ctrl+Shift+,', press(',', { ctrl: true, shift: true }), Array(6).fill(null)],
    ['Shift+S alone', press('S', { shift: true }), Array(6).fill(null)],
    ['Ctrl+S', press('s', { ctrl: true }), Array(6).fill(null)],
  ])('%s', (_name, key, actions) => {
    expect(states.map((state) => shortcutFor(key, state))).toEqual(actions);
  });
});
