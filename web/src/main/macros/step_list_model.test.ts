import { describe, expect, it } from 'vitest';
import type { MacroStep } from './macro_model';
import {
  buildSections,
  clampIterations,
  collapsedStepCount,
  colorHex,
  hiddenStepCount,
  hiddenStepLine,
  numberSteps,
  readNumberEntry,
  withPixelWaitEntry,
  type LoopSection,
  type StepViewMode,
} from './step_list_model';
import { DEFAULT_PIXEL_WAIT } from './steps';
import { loopEnd, loopStart, step } from './test_steps';

const click = step('mouse_click', [0], { id: 'click' });
const move = step('mouse_move', [1], { id: 'move' });
const type = step('keystroke_sequence', [2], { id: 'type' });
const scroll = step('scroll', [3], { id: 'scroll' });
const key = step('key_press', [4], { id: 'key' });
const list = [click, move, loopStart('L', 2), type, scroll, loopEnd('L'), key];

function numbered(steps: MacroStep[], mode: StepViewMode) {
  const numbers = numberSteps(buildSections(steps), mode);
  return steps.map((item) => `${item.id}:${numbers.get(item.id) ?? 0}`);
}

describe('step list numbering', () => {
  it.each([
    ['simple', ['click:1', 'move:0', 'start-L:0', 'type:2', 'scroll:0', 'end-L:0', 'key:3']],
    ['detailed', ['click:1', 'move:2', 'start-L:0', 'type:3', 'scroll:4', 'end-L:0', 'key:5']],
  ] as const)('in the %s view', (mode, expected) => {
    expect(numbered(list, mode)).toEqual(expected);
    expect(hiddenStepLine(hiddenStepCount(list))).toBe('2 steps hidden in simple view');
  });

  it('a loop start moved below its end shows both markers as plain rows numbered 0', () => {
    const broken = [click, loopEnd('L'), type, loopStart('L', 2)];
    expect(buildSections(broken).map((section) => section.kind)).toEqual(['step', 'step', 'step', 'step']);
    expect(numbered(broken, 'simple')).toEqual(['click:1', 'end-L:0', 'type:2', 'start-L:0']);
  });

  it('a loop within a loop shows the inner markers as rows of the outer block', () => {
    const nested = [loopStart('outer', 2), loopStart('inner', 3), type, loopEnd('inner'), loopEnd('outer')];
    const sections = buildSections(nested);
    expect(sections).toHaveLength(1);
    const outer = sections[0] as LoopSection;
    expect(outer.inner.map((item) => item.id)).toEqual(['start-inner', 'type', 'end-inner']);
    expect(collapsedStepCount(outer, 'simple')).toBe(1);
  });

  it('counts the shown inner steps of a collapsed loop', () => {
    const loop = buildSections(list)[2] as LoopSection;
    expect([collapsedStepCount(loop, 'simple'), collapsedStepCount(loop, 'detailed')]).toEqual([1, 2]);
    expect(hiddenStepLine(1)).toBe('1 step hidden in simple view');
  });
});

describe('step editor clamps', () => {
  it.each([
    ['0', 1],
    ['1500', 999],
    ['2.4', 2],
    ['', 1],
  ])('iterations entry %j gives %d', (entry, expected) => {
    expect(clampIterations(readNumberEntry(entry)!)).toBe(expected);
  });

  it('ignores entries that do not read as numbers', () => {
    expect(readNumberEntry('abc')).toBeNull();
  });

  it.each([
    ['r', 300, { expectedColor: { r: 255, g: 255, b: 255 } }],
    ['g', -4, { expectedColor: { r: 255, g: 0, b: 255 } }],
    ['tolerance', 70, { tolerance: 50 }],
    ['x', -3.6, { x: 0 }],
    ['y', 12.6, { y: 13 }],
    ['timeoutSeconds', 0.05, { timeoutMs: 100 }],
    ['timeoutSeconds', 2.5, { timeoutMs: 2500 }],
    ['checkIntervalMs', 10, { checkIntervalMs: 50 }],
    ['checkIntervalMs', 9000, { checkIntervalMs: 5000 }],
  ] as const)('pixel wait %s entry %d', (field, entry, expected) => {
    expect(withPixelWaitEntry(DEFAULT_PIXEL_WAIT, field, entry)).toMatchObject(expected);
  });

  it('writes colours as upper-case hex', () => {
    expect(colorHex({ r: 10, g: 171, b: 255 })).toBe('#0AABFF');
  });
});
