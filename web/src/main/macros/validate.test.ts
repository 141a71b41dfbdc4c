import { describe, expect, it } from 'vitest';
import type { MacroEvent } from '../../contracts';
import { sanitizeEvents, validateForPlayback, type PlayableMacro } from './validate';
import { loopEnd, loopStart, step } from './test_steps';

const event = (time: number): MacroEvent => ({ time, type: 10 });

describe('validateForPlayback', () => {
  const cases: { name: string; macro: PlayableMacro; expected: string[] }[] = [
    {
      name: 'a sound macro has no issue',
      macro: { label: 'Login', active: true, rawEvents: [event(0), event(1)] },
      expected: [],
    },
    {
      name: 'every check fails, in the fixed order',
      macro: {
        label: '  ',
        active: false,
        rawEvents: [],
        groupedEvents: [loopStart('a'), loopEnd('b'), loopStart('c')],
      },
      expected: [
        'error rawEvents Macro has no recorded events.',
        'warning label Macro has no name.',
        'warning active Macro is currently disabled.',
        'error groupedEvents A loop start marker has no matching loop end.',
        'error groupedEvents A loop start marker has no matching loop end.',
        'error groupedEvents A loop end marker has no matching loop start.',
      ],
    },
    {
      name: 'one event is trivial',
      macro: { label: 'x', active: true, rawEvents: [event(0)] },
      expected: ['warning rawEvents Macro contains only a single event; playback may be trivial.'],
    },
    {
      name: 'a loop end before its start passes: only the sets are compared',
      macro: { label: 'x', active: true, rawEvents: [event(0), event(1)], groupedEvents: [loopEnd('L'), step('key_press', [0]), loopStart('L')] },
      expected: [],
    },
    {
      name: 'markers without a loop id are ignored',
      macro: { label: 'x', active: true, rawEvents: [event(0), event(1)], groupedEvents: [step('loop_start', [])] },
      expected: [],
    },
  ];

  it.each(cases)('$name', ({ macro, expected }) => {
    expect(validateForPlayback(macro).map((issue) => `${issue.type} ${issue.field} ${issue.message}`)).toEqual(expected);
  });
});

describe('sanitizeEvents', () => {
  it('keeps finite non-negative times, sorted, with coordinates raised to 0', () => {
    const events = [
      { time: -1, type: 1 },
      { time: 2, type: 2, x: -5, y: null },
      { time: 0.5, type: 3, x: 7 },
      { time: Number.NaN, type: 4 },
      { time: 'soon' as unknown as number, type: 5 },
      { time: 0.5, type: 6, y: 3 },
    ] as MacroEvent[];
    const result = sanitizeEvents(events);
    expect(result).toEqual([
      { time: 0.5, type: 3, x: 7 },
      { time: 0.5, type: 6, y: 3 },
      { time: 2, type: 2, x: 0, y: 0 },
    ]);
    expect(events[1]).toEqual({ time: 2, type: 2, x: -5, y: null });
  });
});
