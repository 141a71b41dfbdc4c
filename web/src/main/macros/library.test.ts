import { describe, expect, it } from 'vitest';
import { iconById, macroColorPalette, type MacroItem } from './macro_model';
import {
  addLoop,
  addPixelWait,
  deleteLoop,
  deleteMacro,
  deleteStep,
  draftFromMacro,
  draftWithRecording,
  moveItem,
  moveStep,
  newDraft,
  renameLoop,
  reorderDisplayed,
  restoreMacro,
  revertSave,
  reorderSteps,
  saveDraft,
  toggleActivation,
  updatePixelWait,
  type MacroEditorState,
} from './library';
import { DEFAULT_PIXEL_WAIT } from './steps';
import { fixedSource, step } from './test_steps';

function macro(id: string, order: number, extra: Partial<MacroItem> = {}): MacroItem {
  return {
    id,
    label: id.toUpperCase(),
    accent: '#F061A7',
    colorId: 'light-pink',
    iconId: 'activity',
    icon: iconById('activity'),
    active: true,
    order,
    ...extra,
  };
}

const ids = (list: { id: string }[]) => list.map((item) => item.id);
const steps = ['s1', 's2', 's3', 's4'].map((id) => step('key_press', [0], { id }));

describe('moving items', () => {
  it.each([
    [0, 2, [2, 3, 1, 4]],
    [3, 1, [1, 4, 2, 3]],
    [1, 1, [1, 2, 3, 4]],
    [0, 9, [1, 2, 3, 4]],
  ])('moveItem from %d to %d on [1,2,3,4]', (from, to, expected) => {
    expect(moveItem([1, 2, 3, 4], from, to)).toEqual(expected);
  });

  it.each([
    ['s1', 's3', ['s2', 's3', 's1', 's4']],
    ['s4', 's2', ['s1', 's4', 's2', 's3']],
    ['s2', 's2', ['s1', 's2', 's3', 's4']],
    ['s2', 'gone', ['s1', 's2', 's3', 's4']],
  ])('dragging step %s onto %s', (dragged, target, expected) => {
    expect(ids(reorderSteps(steps, dragged, target))).toEqual(expected);
  });

  it.each([
    ['s1', 'up', ['s1', 's2', 's3', 's4']],
    ['s4', 'down', ['s1', 's2', 's3', 's4']],
    ['s2', 'up', ['s2', 's1', 's3', 's4']],
    ['s2', 'down', ['s1', 's3', 's2', 's4']],
    ['nope', 'up', ['s1', 's2', 's3', 's4']],
  ] as const)('moving %s %s', (id, direction, expected) => {
    expect(ids(moveStep(steps, id, direction))).toEqual(expected);
  });

  it('reorders displayed cards: the first of four onto the third; hidden macros keep their order', () => {
    const library = [macro('a', 0), macro('b', 1), macro('c', 2), macro('d', 3), macro('hidden', 200)];
    const displayed = library.slice(0, 4);
    const result = reorderDisplayed(library, displayed, 'a', 'c')!;
    expect(result.map((item) => [item.id, item.order])).toEqual([
      ['a', 2],
      ['b', 0],
      ['c', 1],
      ['d', 3],
      ['hidden', 200],
    ]);
    expect(reorderDisplayed(library, displayed, 'a', 'a')).toBeNull();
    expect(reorderDisplayed(library, displayed, 'a', 'hidden')).toBeNull();
  });
});

describe('the draft and the library', () => {
  it('opens a new draft with the next name, a free colour and the default icon', () => {
    const source = fixedSource();
    const draft = newDraft([macro('a', 0), macro('b', 1, { colorId: 'peach' })], source);
    expect(draft).toEqual({
      id: 'uuid-1',
      name: 'Macro 3',
      colorId: 'pastel-yellow',
      iconId: 'activity',
      active: true,
      order: 2,
      rawEvents: [],
      groupedEvents: [],
    });
    expect(newDraft([], { now: () => 42, random: () => 0 }).id).toBe('macro-42');
  });

  it('picks a random colour when all are used', () => {
    const all = macroColorPalette.map((color, index) => macro(`m${index}`, index, { colorId: color.id }));
    expect(newDraft(all, { ...fixedSource(), random: () => 0.99 }).colorId).toBe('jade');
  });

  it('edits a copy: changing the draft leaves the library alone', () => {
    const original = macro('a', 0, { rawEvents: [{ time: 0, type: 1, flags: ['cmd'] }], groupedEvents: [step('mouse_click', [0])] });
    const draft = draftFromMacro(original);
    (draft.rawEvents[0].flags as string[]).push('shift');
    draft.groupedEvents[0].events.length = 0;
    expect(original.rawEvents![0].flags).toEqual(['cmd']);
    expect(original.groupedEvents![0].events).toHaveLength(1);
  });

  const library = [macro('a', 0), macro('b', 1, { shortcut: 'CommandOrControl+B' })];
  const saves: { name: string; editor: MacroEditorState; check: (result: MacroItem[]) => void }[] = [
    {
      name: 'a new macro with a blank name is named after the count at saving',
      editor: { mode: 'add', draft: { ...newDraft(library, fixedSource()), name: '   ', active: false, colorId: 'unknown', iconId: 'rocket' } },
      check: (result) => {
        expect(result.map((item) => [item.id, item.order])).toEqual([['a', 0], ['b', 1], ['uuid-1', 2]]);
        expect(result[2]).toMatchObject({ label: 'Macro 3', active: false, colorId: 'light-pink', accent: '#F061A7', iconId: 'rocket' });
        expect(result[2]).not.toHaveProperty('shortcut');
      },
    },
    {
      name: 'an existing macro saved with a blank name keeps its label and its order',
      editor: { mode: 'edit', originalId: 'b', draft: { ...draftFromMacro(library[1]), name: ' ', shortcut: undefined, colorId: 'jade' } },
      check: (result) => {
        expect(result[1]).toMatchObject({ id: 'b', label: 'B', order: 1, colorId: 'jade', accent: '#2F9D7A' });
        expect(result[1]).not.toHaveProperty('shortcut');
      },
    },
    {
      name: 'a renamed macro takes the trimmed name and the draft shortcut',
      editor: { mode: 'edit', originalId: 'a', draft: { ...draftFromMacro(library[0]), name: '  Login ', shortcut: 'Alt+L' } },
      check: (result) => expect(result[0]).toMatchObject({ label: 'Login', shortcut: 'Alt+L' }),
    },
  ];
  it.each(saves)('$name', ({ editor, check }) => check(saveDraft(library, editor, fixedSource())));

  it('toggles and deletes, renumbering after a delete', () => {
    expect(toggleActivation(library, 'b').map((item) => item.active)).toEqual([true, false]);
    expect(deleteMacro([macro('a', 0), macro('b', 1), macro('c', 2)], 'b').map((item) => [item.id, item.order])).toEqual([
      ['a', 0],
      ['c', 1],
    ]);
  });

  it.each([
    { place: 'first', id: 'a' },
    { place: 'in the middle', id: 'b' },
    { place: 'last', id: 'c' },
  ])('a refused delete puts the $place macro back where it stood', ({ id }) => {
    const before = [macro('a', 0), macro('b', 1), macro('c', 2)];
    const removed = before.find((item) => item.id === id)!;
    const restored = restoreMacro(deleteMacro(before, id), removed);
    expect(restored.map((item) => [item.id, item.order])).toEqual([
      ['a', 0],
      ['b', 1],
      ['c', 2],
    ]);
    // Already back (a second answer): nothing changes, so nothing is saved again.
    expect(restoreMacro(restored, removed)).toBe(restored);
  });

  it.each<{ mode: 'add' | 'edit'; name: string }>([
    { mode: 'add', name: 'a new macro' },
    { mode: 'edit', name: 'a stored macro' },
  ])('a refused save of $name leaves the library as the store holds it', ({ mode }) => {
    const before = [macro('a', 0), macro('b', 1)];
    const draft = mode === 'add' ? newDraft(before, fixedSource()) : { ...draftFromMacro(before[1]), name: 'Renamed', active: false };
    const editor: MacroEditorState = mode === 'add' ? { mode, draft } : { mode, draft, originalId: 'b' };
    const saved = saveDraft(before, editor, fixedSource());
    expect(saved).not.toEqual(before);
    expect(revertSave(saved, draft.id, before.find((item) => item.id === draft.id))).toEqual(before);
  });

  it.each([
    ['steps of the recording', [step('mouse_click', [0])], 'mouse_click'],
    ['the fallback step without steps', [], 'other'],
  ])('a recording lands in the draft with %s', (_name, groups, type) => {
    const draft = newDraft([], fixedSource());
    const events = [{ time: 0, type: 1 }, { time: 0.2, type: 2 }];
    const filled = draftWithRecording(draft, { events, groups }, fixedSource());
    expect(filled.rawEvents).toEqual(events);
    expect(filled.rawEvents).not.toBe(events);
    expect(filled.groupedEvents.map((group) => group.type)).toEqual([type]);
  });
});

describe('loops and pixel waits in the draft', () => {
  it('wraps all steps; a second loop wraps the first', () => {
    const source = fixedSource();
    const once = addLoop(steps.slice(0, 2), 5, undefined, source);
    const twice = addLoop(once, 2, 'Main', source);
    expect(twice.map((item) => item.summary)).toEqual([
      'Loop Start: Main (2x)',
      'Loop Start (5x)',
      's1',
      's2',
      'Loop End',
      'Loop End',
    ]);
    const loopId = twice[0].metadata!.loopId;
    expect(twice[0].metadata).toEqual({ loopId, iterations: 2, label: 'Main' });
    expect(twice[5].metadata).toEqual({ loopId });
    expect(twice[1].metadata!.loopId).not.toBe(loopId);
    expect(twice[4].metadata).toEqual({ loopId: twice[1].metadata!.loopId });
  });

  it('deleting a loop removes both markers and keeps the steps inside', () => {
    const looped = addLoop(steps.slice(0, 2), 3, undefined, fixedSource());
    const loopId = looped[0].metadata!.loopId as string;
    expect(ids(deleteLoop(looped, loopId))).toEqual(['s1', 's2']);
    expect(ids(deleteStep(steps, 's3'))).toEqual(['s1', 's2', 's4']);
  });

  it.each([
    ['Main', 'Loop Start: Main (3x)', { label: 'Main' }],
    ['', 'Loop Start (3x)', {}],
  ])('renaming a loop to %j', (label, summary, extra) => {
    const looped = addLoop(steps.slice(0, 1), 3, 'Old', fixedSource());
    const loopId = looped[0].metadata!.loopId as string;
    const renamed = renameLoop(looped, loopId, label);
    expect(renamed[0].summary).toBe(summary);
    expect(renamed[0].metadata).toEqual({ loopId, iterations: 3, ...extra });
    expect(renamed[2]).toBe(looped[2]);
  });

  it('adds a pixel wait with the defaults and updates its summary with its configuration', () => {
    const added = addPixelWait(steps.slice(0, 1), fixedSource());
    const wait = added[1];
    expect(wait).toMatchObject({ type: 'pixel_wait', summary: 'Pixel Wait at (0, 0)', metadata: { pixelWaitConfig: DEFAULT_PIXEL_WAIT } });
    const updated = updatePixelWait(added, wait.id, { ...DEFAULT_PIXEL_WAIT, x: 12, y: 34 });
    expect(updated[1].summary).toBe('Pixel Wait at (12, 34)');
    expect((updated[1].metadata!.pixelWaitConfig as { x: number }).x).toBe(12);
  });
});
