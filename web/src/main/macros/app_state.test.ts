import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MacroRecord } from '../../contracts';
import { buildSavedState, DEFAULT_RUN_SETTINGS, mergeLoadedMacros, readLoadedState, SaveScheduler } from './app_state';
import { iconById, type MacroItem } from './macro_model';

const NOW = 1_700_000_000_000;

function record(id: string, order: number, extra: Partial<MacroRecord> = {}): MacroRecord {
  return { id, name: id, colorId: 'peach', colorHex: '#FF825F', iconId: 'rocket', active: true, order, rawEvents: [], ...extra };
}

describe('loading the application state', () => {
  it('orders stored macros by their order and renumbers them; drops macros with neither events nor steps', () => {
    const loaded = readLoadedState(
      { macros: [record('five', 5), record('two', 2), record('nine', 9), record('empty', 1, { rawEvents: undefined })], settings: {} },
      NOW,
    )!;
    expect(loaded.macros.map((macro) => [macro.id, macro.order])).toEqual([
      ['two', 0],
      ['five', 1],
      ['nine', 2],
    ]);
  });

  it.each([
    [{ iconId: 'nope' }, { iconId: 'activity', accent: '#FF825F' }],
    [{ colorId: 'nope', colorHex: '#123456' }, { colorId: 'nope', accent: '#123456' }],
    [{ colorId: 'jade', colorHex: '' }, { accent: '#2F9D7A' }],
    [{ shortcut: 'CommandOrControl+Shift+1' }, { shortcut: 'CommandOrControl+Shift+1' }],
  ])('maps stored fields %j', (fields, expected) => {
    const [macro] = readLoadedState({ macros: [record('m', 0, fields)], settings: {} }, NOW)!.macros;
    expect(macro).toMatchObject(expected);
  });

  it.each([
    ['stored values', { runDuration: '7:0', interactionInterval: '00:10:00', randomInteractions: false, notificationsEnabled: false, countdownSecs: 900, lastRunTimestamp: 5, nextRunTimestamp: 6 }, { runDuration: '07:00:00', interactionInterval: '00:10:00', randomInteractions: false, notificationsEnabled: false, countdownSeconds: 900 }, [5, 6]],
    ['no settings', undefined, DEFAULT_RUN_SETTINGS, [NOW - 1_800_000, NOW + 1_800_000]],
    ['an interval of 0 counts as one second', { interactionInterval: '00:00:00', lastRunTimestamp: null }, { interactionInterval: '00:00:00' }, [NOW - 1000, NOW + 1000]],
  ])('reads the settings: %s', (_name, settings, expected, [last, next]) => {
    const loaded = readLoadedState({ macros: 'nope', settings }, NOW)!;
    expect(loaded.settings).toMatchObject(expected);
    expect([loaded.lastRunTimestamp, loaded.nextRunTimestamp]).toEqual([last, next]);
    expect(loaded.macros).toEqual([]);
  });

  it('applies nothing for an empty answer', () => {
    expect(readLoadedState(null, NOW)).toBeNull();
  });

  it('keeps macros made on the page before the load arrived, after the stored ones', () => {
    const stored = readLoadedState({ macros: [record('a', 0), record('b', 1)], settings: {} }, NOW)!.macros;
    const made: MacroItem = { ...stored[0], id: 'new', order: 0 };
    expect(mergeLoadedMacros(stored, [made, stored[1]]).map((macro) => [macro.id, macro.order])).toEqual([
      ['a', 0],
      ['b', 1],
      ['new', 2],
    ]);
  });
});

describe('the saved state', () => {
  it('maps the library by order, leaves out absent lists, and always carries a null window', () => {
    const macro = (id: string, order: number, extra: Partial<MacroItem> = {}): MacroItem => ({
      id, label: id, accent: '#F061A7', colorId: 'light-pink', iconId: 'bell', icon: iconById('bell'), active: true, order, ...extra,
    });
    const state = buildSavedState(
      [macro('late', 7, { shortcut: 'Alt+X', rawEvents: [{ time: 0, type: 1 }] }), macro('early', 3, { groupedEvents: [] })],
      { ...DEFAULT_RUN_SETTINGS, countdownSeconds: 9 },
      null,
      12,
    );
    expect(state.macros).toEqual([
      { id: 'early', name: 'early', colorId: 'light-pink', colorHex: '#F061A7', iconId: 'bell', active: true, order: 0, groupedEvents: [] },
      { id: 'late', name: 'late', colorId: 'light-pink', colorHex: '#F061A7', iconId: 'bell', active: true, order: 1, rawEvents: [{ time: 0, type: 1 }], shortcut: 'Alt+X' },
    ]);
    expect(state.settings).toEqual({
      runDuration: '07:00:00', interactionInterval: '00:30:00', randomInteractions: true, notificationsEnabled: true,
      countdownSecs: 9, lastRunTimestamp: null, nextRunTimestamp: 12,
    });
    expect(state.window).toBeNull();
  });
});

describe('the save scheduler', () => {
  let saves: number;
  let logs: string[];
  let scheduler: SaveScheduler;

  beforeEach(() => {
    vi.useFakeTimers();
    saves = 0;
    logs = [];
    const log = (message: string) => logs.push(message);
    scheduler = new SaveScheduler({
      save: () => saves++,
      setTimer: (callback, ms) => setTimeout(callback, ms),
      clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
      log: { debug: log, info: log },
    });
  });
  afterEach(() => vi.useRealTimers());

  type Action = ['edit'] | ['library'] | ['wait', number] | ['loaded'];
  const scripts: { name: string; actions: Action[]; saves: number }[] = [
    { name: 'three edits within 400 ms make one save', actions: [['loaded'], ['edit'], ['wait', 150], ['edit'], ['wait', 150], ['edit'], ['wait', 399]], saves: 0 },
    { name: '...which happens 400 ms after the last', actions: [['loaded'], ['edit'], ['wait', 150], ['edit'], ['wait', 150], ['edit'], ['wait', 400]], saves: 1 },
    { name: 'a library change saves at once and cancels the pending save', actions: [['loaded'], ['edit'], ['wait', 100], ['library'], ['wait', 1000]], saves: 1 },
    { name: 'nothing is saved before the load has settled', actions: [['edit'], ['library'], ['wait', 1000]], saves: 0 },
    { name: 'after a failed load nothing is ever saved', actions: [['edit'], ['library'], ['wait', 1000], ['library']], saves: 0 },
    { name: 'a retried load that succeeds opens saving again', actions: [['library'], ['loaded'], ['library'], ['edit'], ['wait', 400]], saves: 2 },
  ];

  it.each(scripts)('$name', ({ actions, saves: expected }) => {
    for (const action of actions) {
      if (action[0] === 'loaded') scheduler.markLoaded();
      if (action[0] === 'edit') scheduler.schedule();
      if (action[0] === 'library') scheduler.schedule(true);
      if (action[0] === 'wait') vi.advanceTimersByTime(action[1]);
    }
    expect(saves).toBe(expected);
  });

  it('logs each decision', () => {
    scheduler.schedule();
    scheduler.markLoaded();
    scheduler.schedule();
    scheduler.schedule(true);
    scheduler.schedule();
    vi.advanceTimersByTime(400);
    expect(logs).toEqual([
      'Skipping persist schedule - state not loaded yet',
      'Scheduling app state persistence in 400ms',
      'Clearing existing save timer',
      'Executing immediate app state persistence',
      'Scheduling app state persistence in 400ms',
      'Executing scheduled app state persistence',
    ]);
  });

  it('cancels a pending save when disposed', () => {
    scheduler.markLoaded();
    scheduler.schedule();
    scheduler.dispose();
    vi.advanceTimersByTime(1000);
    expect(saves).toBe(0);
  });
});
