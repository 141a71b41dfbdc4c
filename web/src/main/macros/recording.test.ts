import { describe, expect, it } from 'vitest';
import type { AutomationResult, MacroEvent, RecordingStopData } from '../../contracts';
import {
  endsWithStopShortcut,
  IDLE_RECORDING,
  reduceRecording,
  type RecordingAction,
  type RecordingState,
  recordingFromStopAnswer,
  recordingFromStoppedEvent,
  withoutStopShortcut,
} from './recording';
import { step } from './test_steps';

const summaries = (...texts: string[]) => texts.map((summary) => step('key_press', [0], { summary }));
// A key-press step as the recorder writes it: key code and modifier names in its metadata.
const pressed = (keyCode: number, modifiers: string[], summary = 'Press a key') =>
  step('key_press', [0], { summary, metadata: { keyCode, modifiers, char: null } });
const ESCAPE = 53;
const S = 1;

describe('the stop-shortcut check', () => {
  it.each([
    // The last step is the stop key itself, as the recorder writes it or as a text.
    ['Ctrl+Esc', [pressed(ESCAPE, ['ctrl'])], true],
    ['Ctrl+Shift+Esc', [pressed(ESCAPE, ['ctrl', 'shift'])], true],
    ['Ctrl+Esc as text', summaries('Type hello', 'Press Ctrl + Escape'), true],
    ['Ctrl+Shift+Esc as text', summaries('Type hello', 'Press Ctrl + Shift + Escape'), true],
    // Escape typed after another combination is the user's, as is Escape with other modifiers.
    ['Ctrl+S, then Esc', [pressed(S, ['ctrl']), pressed(ESCAPE, [])], false],
    ['Ctrl+S, then Esc as texts', summaries('Press Ctrl + S', 'Press Escape'), false],
    ['Ctrl, then Esc as texts', summaries('Type hello', 'Press Ctrl', 'Press Escape'), false],
    ['Ctrl+Alt+Esc', [pressed(ESCAPE, ['ctrl', 'alt'])], false],
    // Command is the Super key on this desktop: Super+Escape is typed on purpose, never the stop key.
    ['Super+Esc', [pressed(ESCAPE, ['cmd'])], false],
    ['Super+Esc as text', summaries('Type hello', 'Press Cmd + Escape'), false],
    ['Command+Esc as text', summaries('Press Command + Esc'), false],
    ['Super+Ctrl+Esc', [pressed(ESCAPE, ['cmd', 'ctrl'])], false],
    ['Cmd+Shift+Esc', [pressed(ESCAPE, ['cmd', 'shift'])], false],
    ['Shift+Esc', summaries('Press Shift + Escape'), false],
    ['Esc', [pressed(ESCAPE, [])], false],
    ['Ctrl+S', [pressed(S, ['ctrl'], 'Press Ctrl + Escape')], false],
    ['a stop key before the last step', [pressed(ESCAPE, ['ctrl']), pressed(S, [])], false],
    ['a step of typing named like the key', [step('keystroke_sequence', [0], { summary: 'Press Ctrl + Escape' })], false],
    ['no steps', [], false],
  ])('%s: %s', (_, steps, expected) => {
    expect(endsWithStopShortcut(steps)).toBe(expected);
  });
});

describe('removing the stop shortcut', () => {
  it('drops only the stop key step and keeps the raw events the other steps reference', () => {
    const events: MacroEvent[] = [0, 1, 2, 3, 4, 5, 6].map((time) => ({ time, type: 10 }));
    const groups = [
      step('mouse_click', [0, 1], { eventIndices: [0, 1] }),
      step('keystroke_sequence', [2], { eventIndices: [2] }),
      step('wait', [], { eventIndices: [] }),
      step('key_press', [3, 4], { eventIndices: [3, 4], summary: 'Press Ctrl + S' }),
      step('key_press', [5, 6], { eventIndices: [5, 6], summary: 'Press Ctrl + Escape' }),
    ];
    const trimmed = withoutStopShortcut({ events, groups, eventCount: 7 });
    expect(trimmed.groups).toEqual(groups.slice(0, 4));
    expect(trimmed.events.map((event) => event.time)).toEqual([0, 1, 2, 3, 4]);
    expect(trimmed.eventCount).toBe(5);
  });

  it('keeps the recorded order of the events when steps were reordered', () => {
    const events: MacroEvent[] = [0, 1, 2, 3].map((time) => ({ time, type: 10 }));
    const groups = [
      step('key_press', [2], { eventIndices: [2] }),
      step('key_press', [0], { eventIndices: [0] }),
      step('key_press', [3], { eventIndices: [3], summary: 'Press Ctrl + Escape' }),
    ];
    expect(withoutStopShortcut({ events, groups, eventCount: 4 }).events.map((event) => event.time)).toEqual([0, 2]);
  });
});

describe('reading a stop', () => {
  const events: MacroEvent[] = [{ time: 0, type: 1 }, { time: 0.1, type: 2 }];
  const answer = (data: RecordingStopData | null, success = true): AutomationResult<RecordingStopData> => ({ success, data });

  it.each([
    ['the count as reported', answer({ events, eventCount: 5, groupedEvents: [] }), { events: 2, groups: 0, count: 5 }],
    ['a count of 0 is the number of events', answer({ events, eventCount: 0 }), { events: 2, groups: 0, count: 2 }],
    ['steps that are no list are none', answer({ events, groupedEvents: 'x' as never }), { events: 2, groups: 0, count: 2 }],
    ['an empty recording', answer({ events: [], eventCount: 0, groupedEvents: [] }), { events: 0, groups: 0, count: 0 }],
    ['no event list is a failure', answer({ eventCount: 3 }), null],
    ['no success is a failure', answer({ events }, false), null],
    ['no data is a failure', answer(null), null],
  ])('%s', (_name, result, expected) => {
    const recorded = recordingFromStopAnswer(result);
    if (expected === null) expect(recorded).toBeNull();
    else expect([recorded!.events.length, recorded!.groups.length, recorded!.eventCount]).toEqual([expected.events, expected.groups, expected.count]);
  });

  it('copies the lists so that the page never shares them with the answer', () => {
    const groups = [step('mouse_click', [0, 0.1])];
    const result = answer({ events, groupedEvents: groups });
    const recorded = recordingFromStopAnswer(result)!;
    expect(recorded.events).not.toBe(events);
    expect(recorded.groups[0].events).not.toBe(groups[0].events);
  });

  it('reads the stopped event: missing events are none, a missing count is the number of events', () => {
    expect(recordingFromStoppedEvent({ success: true, data: {} })).toEqual({ events: [], groups: [], eventCount: 0 });
    expect(recordingFromStoppedEvent({ success: true, data: { events } }).eventCount).toBe(2);
  });
});

describe("the page's recording state", () => {
  const recorded = { events: [{ time: 0, type: 10 }], groups: [step('key_press', [0])], eventCount: 1 };
  const macroOpened = { events: [], groups: [step('mouse_click', [0])], eventCount: 0 };
  const fold = (actions: RecordingAction[], from: RecordingState = IDLE_RECORDING) => actions.reduce(reduceRecording, from);
  it.each<{ name: string; actions: RecordingAction[]; recording: boolean; count: number; steps: number }>([
    { name: 'a count takes up a recording the page did not know of', actions: [{ type: 'progress', eventCount: 4 }], recording: true, count: 4, steps: 0 },
    { name: 'a count follows a recording', actions: [{ type: 'started' }, { type: 'progress', eventCount: 7 }], recording: true, count: 7, steps: 0 },
    {
      name: 'a late count after the stop changes nothing',
      actions: [{ type: 'started' }, { type: 'stopped', recorded }, { type: 'progress', eventCount: 9 }],
      recording: false,
      count: 1,
      steps: 1,
    },
    {
      name: 'a late count after a failed stop changes nothing',
      actions: [{ type: 'progress', eventCount: 2 }, { type: 'stop-failed' }, { type: 'progress', eventCount: 3 }],
      recording: false,
      count: 2,
      steps: 0,
    },
    {
      name: 'a late count after an editor opened on a macro once the stop was seen',
      actions: [{ type: 'started' }, { type: 'stopped', recorded }, { type: 'editor-opened', recorded: macroOpened }, { type: 'progress', eventCount: 9 }],
      recording: false,
      count: 0,
      steps: 1,
    },
    { name: 'the next recording is followed again', actions: [{ type: 'stopped', recorded }, { type: 'started' }, { type: 'progress', eventCount: 5 }], recording: true, count: 5, steps: 0 },
    { name: 'an editor opening keeps a recording under way', actions: [{ type: 'started' }, { type: 'progress', eventCount: 3 }, { type: 'editor-opened', recorded: macroOpened }], recording: true, count: 3, steps: 0 },
  ])('$name', ({ actions, recording, count, steps }) => {
    const state = fold(actions);
    expect([state.isRecording, state.eventCount, state.groups.length]).toEqual([recording, count, steps]);
  });
});
