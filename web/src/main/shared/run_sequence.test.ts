import { describe, expect, it } from 'vitest';
import { MAX_MACRO_SLOTS, normalizeTimeText, parseDurationText, timeTextToSeconds, type RunnableMacro } from './macro_seam';
import {
  buildRunEntries,
  planRunSequence,
  requestSizeRefusal,
  seededShuffle,
} from './run_sequence';

function macro(id: string, order: number, extra: Partial<RunnableMacro> = {}): RunnableMacro {
  return { id, label: `Macro ${id}`, accent: '#F061A7', iconId: 'activity', active: true, order, rawEvents: [{ t: 0 }], ...extra };
}

const abc = [macro('A', 0), macro('B', 1), macro('C', 2)];
const ids = (list: readonly RunnableMacro[]) => list.map((m) => m.id).join('');

describe('seededShuffle', () => {
  it.each([
    { seed: 0.5, expected: 'BCA' },
    { seed: 0, expected: 'CBA' },
  ])('seed $seed orders A,B,C as $expected and leaves the input alone', ({ seed, expected }) => {
    const input = ['A', 'B', 'C'];
    expect(seededShuffle(input, seed).join('')).toBe(expected);
    expect(seededShuffle(input, seed).join('')).toBe(expected);
    expect(input.join('')).toBe('ABC');
  });

  it('keeps every element exactly once for many seeds and lengths', () => {
    for (const length of [0, 1, 2, 7, 40]) {
      const list = Array.from({ length }, (_, i) => i);
      for (const seed of [0, 0.01, 0.3333, 0.5, 0.999]) {
        expect([...seededShuffle(list, seed)].sort((a, b) => a - b)).toEqual(list);
      }
    }
  });
});

describe('planRunSequence', () => {
  it.each([
    { name: '7 h at 30 min plays 14 entries in order', duration: '07:00:00', interval: '00:30:00', macros: abc, sequence: 'ABCABCABCABCAB' },
    { name: 'no duration plays one pass', duration: '00:00:00', interval: '00:30:00', macros: abc, sequence: 'ABC' },
    { name: '2.5 entries round up to 3', duration: '00:10:00', interval: '00:04:00', macros: abc.slice(0, 1), sequence: 'AAA' },
    {
      name: 'one pass at least when the duration is short',
      duration: '00:10:00',
      interval: '00:04:00',
      macros: [...abc, macro('D', 3), macro('E', 4)],
      sequence: 'ABCDE',
    },
    { name: 'a zero interval counts as one second', duration: '00:01:00', interval: '00:00:00', macros: abc.slice(0, 1), sequence: 'A'.repeat(60) },
    { name: 'a duration of letters counts as none', duration: 'ab:cd', interval: '00:30:00', macros: abc, sequence: 'ABC' },
  ])('$name', ({ duration, interval, macros, sequence }) => {
    const plan = planRunSequence({ macros, runDuration: duration, interactionInterval: interval, randomInteractions: false, ringSeed: 0.5 });
    expect(ids(plan.macroSequence)).toBe(sequence);
    expect(plan.plannedInteractions).toBe(sequence.length);
  });

  it('leaves out inactive macros and macros without raw events, sorted by order with ties in list order', () => {
    const macros = [
      macro('late', 5),
      macro('off', 0, { active: false }),
      macro('stepsOnly', 1, { rawEvents: undefined, groupedEvents: [{}] }),
      macro('empty', 1, { rawEvents: [] }),
      macro('tieFirst', 2),
      macro('tieSecond', 2),
    ];
    const plan = planRunSequence({ macros, runDuration: '00:00:00', interactionInterval: '00:00:01', randomInteractions: false, ringSeed: 0 });
    expect(plan.runnableMacros.map((m) => m.id)).toEqual(['tieFirst', 'tieSecond', 'late']);
    expect(plan.displayedMacros.map((m) => m.id)).toEqual(['off', 'stepsOnly', 'empty', 'tieFirst', 'tieSecond', 'late']);
  });

  it('plans nothing when no macro can run', () => {
    const plan = planRunSequence({
      macros: [macro('off', 0, { active: false }), macro('empty', 1, { rawEvents: [] })],
      runDuration: '07:00:00',
      interactionInterval: '00:30:00',
      randomInteractions: true,
      ringSeed: 0.5,
    });
    expect(plan.plannedInteractions).toBe(0);
    expect(plan.macroSequence).toEqual([]);
    expect(plan.orderedMacros).toEqual([]);
  });

  it('repeats one shuffled order for the whole run', () => {
    const plan = planRunSequence({ macros: abc, runDuration: '03:00:00', interactionInterval: '00:30:00', randomInteractions: true, ringSeed: 0.5 });
    expect(ids(plan.macroSequence)).toBe('BCABCA');
    const single = planRunSequence({ macros: abc.slice(0, 1), runDuration: '02:00:00', interactionInterval: '00:30:00', randomInteractions: true, ringSeed: 0.7 });
    expect(ids(single.macroSequence)).toBe('AAAA');
  });

  it('displays the first slots by order, active or not', () => {
    const macros = Array.from({ length: 130 }, (_, i) => macro(`m${129 - i}`, 129 - i, { active: i % 2 === 0 }));
    const plan = planRunSequence({ macros, runDuration: '00:00:00', interactionInterval: '00:00:01', randomInteractions: false, ringSeed: 0 });
    expect(plan.displayedMacros).toHaveLength(MAX_MACRO_SLOTS);
    expect(plan.displayedMacros[0].id).toBe('m0');
    expect(plan.displayedMacros[MAX_MACRO_SLOTS - 1].id).toBe('m127');
  });
});

describe('time texts', () => {
  it.each([
    { text: '7:5', normal: '07:05:00', seconds: 25500 },
    { text: '7:0', normal: '07:00:00', seconds: 25200 },
    { text: '123:45:6', normal: '12:45:06', seconds: 12 * 3600 + 45 * 60 + 6 },
    { text: '', normal: '00:00:00', seconds: 0 },
    { text: 'xx:10:00', normal: 'xx:10:00', seconds: 600 },
  ])('$text reads as $normal', ({ text, normal, seconds }) => {
    expect(normalizeTimeText(text)).toBe(normal);
    expect(timeTextToSeconds(text)).toBe(seconds);
  });

  it.each([
    { text: '01:02:03', seconds: 3723 },
    { text: '02:03', seconds: 123 },
    { text: '42', seconds: 0 },
    { text: '00::05', seconds: 5 },
    { text: 'a:00:00', seconds: Number.NaN },
  ])('the dashboard reads $text as $seconds s', ({ text, seconds }) => {
    expect(parseDurationText(text)).toBe(seconds);
  });
});

describe('buildRunEntries', () => {
  const flatten = (steps: unknown[]) => steps.flatMap((step) => (step as { events: unknown[] }).events);

  it('sends steps flattened, raw events otherwise, and skips entries with no raw events', () => {
    const withSteps = macro('S', 0, { rawEvents: [{ raw: 1 }], groupedEvents: [{ events: [{ a: 1 }] }, { events: [{ b: 2 }] }] });
    const loopOnly = macro('L', 1, { rawEvents: [{ raw: 1 }], groupedEvents: [{ events: [] }] });
    const plain = macro('P', 2, { rawEvents: [{ raw: 3 }] });
    const noRaw = macro('N', 3, { rawEvents: [] });
    const entries = buildRunEntries([withSteps, loopOnly, plain, noRaw, withSteps], flatten);
    expect(entries).toEqual([
      { id: 'S', name: 'Macro S', events: [{ a: 1 }, { b: 2 }] },
      { id: 'L', name: 'Macro L', events: [] },
      { id: 'P', name: 'Macro P', events: [{ raw: 3 }] },
      { id: 'S', name: 'Macro S', events: [{ a: 1 }, { b: 2 }] },
    ]);
  });

  it('refuses a request whose total event count passes the limit', () => {
    const big = macro('B', 0, { rawEvents: Array.from({ length: 10 }, () => ({})) });
    const entries = buildRunEntries(Array.from({ length: 25_200 }, () => big), flatten);
    expect(requestSizeRefusal(entries)).toBe(
      'This run would send 252,000 recorded events in 25,200 entries; at most 200,000 fit in one run. ' +
        'Lengthen the interval or shorten the run duration.',
    );
    expect(requestSizeRefusal(entries, 252_000)).toBeNull();
  });
});
