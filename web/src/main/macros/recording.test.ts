import { describe, expect, it } from 'vitest';
import type { AutomationResult, MacroEvent, RecordingStopData } from '../../contracts';
import {
  endsWithStopShortcut,
  recordingFromStopAnswer,
  recordingFromStoppedEvent,
  withoutStopShortcut,
} from './recording';
import { step } from './test_steps';

const summaries = (...texts: string[]) => texts.map((summary) => step('key_press', [0], { summary }));

describe('the stop-shortcut check', () => {
  it.each([
    [['Type hello', 'Press Ctrl', 'Press Escape'], true],
    [['Press Cmd + Shift', 'Press Esc'], true],
    [['Click OK', 'Press Command', 'Press Escape'], true],
    [['Press Control + C', 'Press Esc'], true],
    [['Type hello', 'Press Ctrl + Escape'], true],
    [['Type hello', 'Press Ctrl + Shift + Escape'], true],
    [['Type hello', 'Press Cmd + Escape'], false],
    [['Type hello', 'Press Ctrl + Alt + Escape'], false],
    [['Press Escape'], false],
    [['Type hello', 'Press Shift + Escape'], false],
    [['Press Ctrl', 'Type hello'], false],
    [[], false],
  ])('%j matches: %s', (texts, expected) => {
    expect(endsWithStopShortcut(summaries(...texts))).toBe(expected);
  });
});

describe('removing the stop shortcut', () => {
  it('keeps the first steps and only the raw events they reference', () => {
    const events: MacroEvent[] = [0, 1, 2, 3, 4, 5, 6].map((time) => ({ time, type: 10 }));
    const groups = [
      step('mouse_click', [0, 1], { eventIndices: [0, 1] }),
      step('keystroke_sequence', [2], { eventIndices: [2] }),
      step('wait', [], { eventIndices: [] }),
      step('key_press', [3, 4], { eventIndices: [3, 4], summary: 'Press Ctrl' }),
      step('key_press', [5, 6], { eventIndices: [5, 6], summary: 'Press Escape' }),
    ];
    const trimmed = withoutStopShortcut({ events, groups, eventCount: 7 });
    expect(trimmed.groups).toEqual(groups.slice(0, 3));
    expect(trimmed.events.map((event) => event.time)).toEqual([0, 1, 2]);
    expect(trimmed.eventCount).toBe(3);
  });

  it('drops a combined stop key as one step', () => {
    const events: MacroEvent[] = [0, 1, 2].map((time) => ({ time, type: 10 }));
    const groups = [
      step('keystroke_sequence', [0], { eventIndices: [0] }),
      step('key_press', [1], { eventIndices: [1], summary: 'Press Enter' }),
      step('key_press', [2], { eventIndices: [2], summary: 'Press Ctrl + Shift + Escape' }),
    ];
    const trimmed = withoutStopShortcut({ events, groups, eventCount: 3 });
    expect(trimmed.groups).toEqual(groups.slice(0, 2));
    expect(trimmed.events.map((event) => event.time)).toEqual([0, 1]);
  });

  it('keeps the recorded order of the events when steps were reordered', () => {
    const events: MacroEvent[] = [0, 1, 2, 3].map((time) => ({ time, type: 10 }));
    const groups = [step('key_press', [2], { eventIndices: [2] }), step('key_press', [0], { eventIndices: [0] }), step('a' as never, []), step('b' as never, [])];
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
