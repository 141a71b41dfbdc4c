import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildSavedState, DEFAULT_RUN_SETTINGS } from './app_state';
import type { MacroEvent } from '../../contracts';
import { iconById, macroToRecord, type MacroItem } from './macro_model';
import { prepareSavedStateText, savedStateArgsParts, savedStateArgsText } from './saved_state_text';

// Fields a test adds to the stored record, as a new field of a macro would be added to it.
const addedFields = vi.hoisted(() => ({ current: {} as Record<string, unknown> }));
vi.mock('./macro_model', async (importOriginal) => {
  const real = await importOriginal<typeof import('./macro_model')>();
  return {
    ...real,
    macroToRecord: (...args: Parameters<typeof real.macroToRecord>) => ({ ...real.macroToRecord(...args), ...addedFields.current }),
  };
});

function macro(id: string, order: number, extra: Partial<MacroItem> = {}): MacroItem {
  return { id, label: id, accent: '#F061A7', colorId: 'light-pink', iconId: 'bell', icon: iconById('bell'), active: true, order, ...extra };
}

const events: MacroEvent[] = [
  { time: 0, type: 10, keyCode: 38, flags: ['shift'] },
  { time: 0.25, type: 1, x: 10, y: 20, element: { role: 'push button', title: 'Say "OK" \u2713', originalX: 10, originalY: 20 } },
];
const steps = [{ id: 's1', type: 'keystroke_sequence', summary: 'Type "a"', startTime: 0, endTime: 0.25, events, eventIndices: [0, 1] }];

const expectedText = (macros: MacroItem[], last: number | null, next: number | null) =>
  JSON.stringify({ state: buildSavedState(macros, DEFAULT_RUN_SETTINGS, last, next) });

describe('the text of a save', () => {
  const libraries: { name: string; macros: MacroItem[] }[] = [
    { name: 'an empty library', macros: [] },
    {
      name: 'macros out of order, with and without lists, a shortcut, quotes and non-ASCII names',
      macros: [
        macro('late', 7, { label: 'Late "one" \u00e9', shortcut: 'Alt+X', rawEvents: events, groupedEvents: steps as MacroItem['groupedEvents'] }),
        macro('early', 3, { groupedEvents: [] }),
        macro('bare', 5, { colorId: undefined as unknown as string }),
      ],
    },
    {
      name: 'lists long enough to cross as kept parts, beside short ones',
      macros: [
        macro('long', 1, { rawEvents: Array.from({ length: 60 }, () => events).flat(), groupedEvents: steps as MacroItem['groupedEvents'] }),
        macro('long too', 0, { groupedEvents: Array.from({ length: 30 }, () => steps).flat() as MacroItem['groupedEvents'] }),
      ],
    },
  ];
  for (const { name, macros } of libraries) {
    it(`is the saved record serialised whole: ${name}`, () => {
      expect(savedStateArgsText(macros, DEFAULT_RUN_SETTINGS, null, 12)).toBe(expectedText(macros, null, 12));
      // A second save of the same lists gives the same text.
      expect(savedStateArgsText(macros, DEFAULT_RUN_SETTINGS, 4, null)).toBe(expectedText(macros, 4, null));
      // Each long list is a part of its own, known by the list itself.
      const kept = savedStateArgsParts(macros, DEFAULT_RUN_SETTINGS, 4, null).filter((part) => typeof part !== 'string');
      const long = macros.flatMap((item) => [item.rawEvents, item.groupedEvents]).filter((list) => list && JSON.stringify(list).length >= 4096);
      expect(kept.map((part) => part.key)).toEqual(expect.arrayContaining(long));
      expect(kept.length).toBe(long.length);
    });
  }

  it('follows a macro whose lists were replaced, and one whose other fields changed', () => {
    const first = macro('m', 0, { rawEvents: events });
    savedStateArgsText([first], DEFAULT_RUN_SETTINGS, null, null);
    const edited: MacroItem[] = [{ ...first, rawEvents: events.slice(1), active: false, label: 'renamed' }];
    expect(savedStateArgsText(edited, DEFAULT_RUN_SETTINGS, null, null)).toBe(expectedText(edited, null, null));
  });

  it('hands each long list over ahead of the first save, a slice of macros per task, until stopped', () => {
    const longEvents = () => Array.from({ length: 60 }, () => events).flat();
    const library = [0, 1, 2, 3].map((n) => macro(`m${n}`, n, { rawEvents: longEvents(), groupedEvents: [] }));
    for (const stopAfter of [Infinity, 1]) {
      const tasks: (() => void)[] = [];
      const handed: unknown[][] = [];
      let clock = 0;
      // Every look at the clock finds it 5 ms later: a slice ends after its second macro.
      const stop = prepareSavedStateText(library, (work) => tasks.push(work), (texts) => handed.push(texts.map((text) => text.key)), () => (clock += 5));
      for (let run = 0; tasks.length > 0; run++) {
        if (run === stopAfter) stop();
        tasks.shift()!();
      }
      const slices = [[library[0].rawEvents, library[1].rawEvents], [library[2].rawEvents, library[3].rawEvents]];
      expect(handed).toEqual(slices.slice(0, Math.min(stopAfter, 2)));
    }
  });

  describe('saves a field the stored record gains', () => {
    afterEach(() => {
      addedFields.current = {};
    });
    const longList = Array.from({ length: 600 }, (_, index) => ({ index, note: 'long enough to cross as a kept part' }));
    const cases: { name: string; fields: Record<string, unknown> }[] = [
      { name: 'a plain value', fields: { pinned: true, note: 'Say "hi"' } },
      { name: 'a short list', fields: { tags: ['a', 'b'] } },
      { name: 'a long list', fields: { history: longList } },
    ];
    for (const { name, fields } of cases) {
      it(name, () => {
        addedFields.current = fields;
        const macros = [macro('b', 1, { rawEvents: events }), macro('a', 0, { shortcut: 'Alt+A' })];
        const records = [...macros].sort((x, y) => x.order - y.order).map((item, position) => macroToRecord(item, position, true));
        const state = { ...buildSavedState(macros, DEFAULT_RUN_SETTINGS, null, null), macros: records };
        expect(savedStateArgsText(macros, DEFAULT_RUN_SETTINGS, null, null)).toBe(JSON.stringify({ state }));
        // A long list of the record is handed over ahead of the first save, as the record's other lists are.
        const handed: unknown[] = [];
        const tasks: (() => void)[] = [];
        prepareSavedStateText(macros, (work) => tasks.push(work), (texts) => handed.push(...texts.map((text) => text.key)));
        while (tasks.length > 0) tasks.shift()!();
        const long = Object.values(fields).filter((value) => Array.isArray(value) && JSON.stringify(value).length >= 4096);
        expect(handed.filter((key) => long.includes(key))).toHaveLength(long.length * macros.length);
      });
    }
  });
});
