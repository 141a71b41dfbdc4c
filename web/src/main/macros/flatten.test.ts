import { describe, expect, it } from 'vitest';
import { countFlattenedEvents, flattenGroups, FlattenLimitError, MAX_FLATTENED_EVENTS } from './flatten';
import type { MacroStep } from './macro_model';
import { MINOR_STEP_TYPES } from './steps';
import { loopEnd, loopStart, step } from './test_steps';

const times = (steps: MacroStep[], minor = false) =>
  flattenGroups(steps, minor ? { excludeTypes: MINOR_STEP_TYPES } : {}).map((event) => event.time);

describe('flattenGroups', () => {
  const cases: { name: string; steps: MacroStep[]; minor?: boolean; expected: number[] }[] = [
    {
      name: 'a gap below 0.05 s is raised to 0.05 s',
      steps: [step('keystroke_sequence', [0, 1]), step('key_press', [1.02, 1.5])],
      expected: [0, 1, 1.05, 1.53],
    },
    {
      name: 'the recorded pause between steps is kept',
      steps: [step('mouse_click', [2, 2.1]), step('key_press', [4, 4.5])],
      expected: [0, 0.1, 2, 2.5],
    },
    {
      name: 'steps reordered so that the pause is negative keep a 0.05 s gap',
      steps: [step('key_press', [5, 6]), step('mouse_click', [1, 2])],
      expected: [0, 1, 1.05, 2.05],
    },
    {
      name: 'an excluded step leaves its time as a pause',
      steps: [step('mouse_click', [0, 1]), step('mouse_move', [1, 3]), step('key_press', [3.5, 4])],
      minor: true,
      expected: [0, 1, 3.5, 4],
    },
    {
      name: 'without exclusions the minor step plays',
      steps: [step('mouse_click', [0, 1]), step('mouse_move', [1, 3]), step('key_press', [3.5, 4])],
      expected: [0, 1, 1.05, 3.05, 3.55, 4.05],
    },
    {
      name: 'a one-event loop body spans 0.1 s; the next step follows without a gap',
      steps: [loopStart('L', 3), step('key_press', [10]), loopEnd('L'), step('mouse_click', [20])],
      expected: [0, 0.6, 1.2, 1.8],
    },
    {
      name: 'a loop after a plain step starts 0.05 s after it; iterations are 0.5 s apart',
      steps: [step('mouse_click', [0, 1]), loopStart('L', 2), step('key_press', [3, 3.4]), loopEnd('L')],
      expected: [0, 1, 1.05, 1.45, 1.95, 2.35],
    },
    {
      name: 'a loop of 0 iterations places nothing and moves the cursor by 0.05 s',
      steps: [step('mouse_click', [0, 1]), loopStart('L', 0), step('key_press', [3]), loopEnd('L'), step('wait', [9])],
      expected: [0, 1, 1.05],
    },
    {
      name: 'a loop without iterations plays once',
      steps: [loopStart('L'), step('key_press', [3, 3.2]), loopEnd('L')],
      expected: [0, 0.2],
    },
    {
      name: 'a loop start without its end repeats everything after it',
      steps: [loopStart('L', 2), step('key_press', [0, 0.2]), step('mouse_click', [0.3])],
      expected: [0, 0.2, 0.3, 0.8, 1.0, 1.1],
    },
    {
      name: 'a lone loop end and a pixel wait change nothing',
      steps: [step('key_press', [0, 0.5]), loopEnd('X'), step('pixel_wait', []), step('mouse_click', [1])],
      expected: [0, 0.5, 1],
    },
    {
      name: 'a loop within a loop is expanded in every outer iteration',
      steps: [loopStart('outer', 2), loopStart('inner', 2), step('key_press', [7]), loopEnd('inner'), loopEnd('outer')],
      expected: [0, 0.6, 1.1, 1.7],
    },
    {
      name: 'a loop whose body is only excluded steps places nothing',
      steps: [step('key_press', [0]), loopStart('L', 5), step('scroll', [1]), loopEnd('L'), step('key_press', [2])],
      minor: true,
      expected: [0, 2],
    },
    {
      name: 'only the fallback step, minor steps excluded, gives nothing',
      steps: [step('other', [0, 1, 2])],
      minor: true,
      expected: [],
    },
  ];

  it.each(cases)('$name', ({ steps, minor, expected }) => {
    const result = times(steps, minor);
    expect(result).toHaveLength(expected.length);
    result.forEach((time, index) => expect(time).toBeCloseTo(expected[index], 9));
  });

  it('starts at 0 and rewrites only time, leaving the steps untouched', () => {
    const steps = [
      step('mouse_click', [3, 3.2]),
      loopStart('L', 2),
      step('keystroke_sequence', [4, 4.1, 4.3]),
      loopEnd('L'),
      step('scroll', [6]),
    ];
    // Records the page does not read (a scroll's and a typing run's window) go through as they were.
    steps[2].events[0].window = { appId: 'org.example.Editor', title: 'Notes', x: 10, y: 20, windowType: 'normal' };
    steps[4].events[0].window = { appId: 'org.example.Viewer', x: 0, y: 0 };
    const before = JSON.stringify(steps);
    const events = flattenGroups(steps);
    expect(events[0].time).toBe(0);
    const sources = [steps[0], steps[2], steps[2], steps[4]].flatMap((source) => source.events);
    expect(events).toHaveLength(sources.length);
    events.forEach((event, index) => {
      const { time: _time, ...rest } = event;
      const { time: _sourceTime, ...sourceRest } = sources[index];
      expect(rest).toEqual(sourceRest);
      expect(event.flags).not.toBe(sources[index].flags);
      if (event.window) expect(event.window).not.toBe(sources[index].window);
    });
    for (let index = 1; index < events.length; index++) expect(events[index].time).toBeGreaterThanOrEqual(events[index - 1].time);
    expect(JSON.stringify(steps)).toBe(before);
  });

  it('refuses nested loops that expand beyond the limit before placing anything', () => {
    const steps = [loopStart('a', 999), loopStart('b', 999), step('key_press', [0, 1]), loopEnd('b'), loopEnd('a')];
    expect(countFlattenedEvents(steps)).toBe(999 * 999 * 2);
    expect(() => flattenGroups(steps)).toThrow(FlattenLimitError);
    expect(() => flattenGroups(steps)).toThrow(
      'This macro expands to 1,996,002 events with its loops, more than the 1,000,000 that can be played at once. Lower its loop counts.',
    );
    expect(MAX_FLATTENED_EVENTS).toBe(1_000_000);
  });

  it.each([
    { limit: 6, throws: false },
    { limit: 5, throws: true },
  ])('with a limit of $limit a loop of 3 around 2 events throws: $throws', ({ limit, throws }) => {
    const steps = [loopStart('L', 3), step('key_press', [0, 1]), loopEnd('L')];
    const run = () => flattenGroups(steps, { maxEvents: limit });
    if (throws) expect(run).toThrow(FlattenLimitError);
    else expect(run()).toHaveLength(6);
  });
});
