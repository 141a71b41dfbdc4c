import { describe, expect, it } from 'vitest';
import type { RunPhase } from '../shared/run_state';
import {
  lastRunNotPlayedText,
  successRate,
  dotCount,
  dotStatus,
  dotTime,
  estimatedFinish,
  fitDots,
  followPhase,
  initialRunClock,
  RING_CIRCUMFERENCE,
  ringView,
  tickClock,
  type RingInputs,
  type RunClock,
  readTimeField,
} from './dashboard_model';

const T0 = Date.UTC(2026, 0, 5, 14, 0, 0);

describe('remaining run time', () => {
  // Each step: [seconds after T0, phase]; the clock follows the phase, then ticks.
  function follow(duration: number, steps: [number, RunPhase][]): RunClock {
    let clock = initialRunClock(duration);
    for (const [at, phase] of steps) {
      clock = followPhase(clock, phase, duration, T0 + at * 1000);
      clock = tickClock(clock, phase, T0 + at * 1000);
    }
    return clock;
  }

  it.each([
    { name: 'runs down while running', steps: [[0, 'running'], [100, 'running']], remaining: 500 },
    { name: 'stands still while counting down', steps: [[0, 'countdown'], [5, 'countdown'], [5, 'running'], [15, 'running']], remaining: 590 },
    {
      name: 'stands still while paused and the deadline moves by the pause',
      steps: [[0, 'running'], [60, 'running'], [60, 'paused'], [90, 'paused'], [90, 'running'], [100, 'running']],
      remaining: 530,
    },
    { name: 'never goes below zero', steps: [[0, 'running'], [900, 'running']], remaining: 0 },
    { name: 'returns to the full duration when the run ends', steps: [[0, 'running'], [200, 'running'], [200, 'completed']], remaining: 600 },
  ] as { name: string; steps: [number, RunPhase][]; remaining: number }[])('$name', ({ steps, remaining }) => {
    expect(follow(600, steps).remaining).toBe(remaining);
  });

  it('moves the estimated finish by a 30 s pause', () => {
    const before = follow(600, [[0, 'running'], [60, 'running']]);
    const after = follow(600, [[0, 'running'], [60, 'running'], [60, 'paused'], [90, 'paused'], [90, 'running']]);
    expect(after.deadline! - before.deadline!).toBe(30_000);
    expect(estimatedFinish('paused', 10, 600, T0, 'UTC')).toBe('Paused');
    expect(estimatedFinish('running', 540, 600, T0, 'UTC')).toBe('2:09 PM');
    expect(estimatedFinish('idle', 0, 600, T0, 'UTC')).toBe('2:10 PM');
  });
});

describe('progress ring', () => {
  const base: RingInputs = {
    runState: 'idle',
    countdownRemaining: null,
    countdownSeconds: 5,
    remaining: 600,
    durationSecs: 600,
    activeRunMacro: null,
    macroCountdown: null,
    runIterationsCompleted: 0,
    sequenceLength: 4,
  };
  const alpha = { id: 'a', name: 'Alpha' };

  it.each([
    { name: 'idle', input: {}, view: { timeText: '10:00', progress: 0, variant: 'default', label: 'Ready', subLabel: null, glow: false } },
    {
      name: 'countdown start',
      input: { runState: 'countdown', countdownRemaining: 5 },
      view: { timeText: '00:05', progress: 0, label: 'Starting...', glow: true },
    },
    { name: 'countdown after two seconds', input: { runState: 'countdown', countdownRemaining: 3 }, view: { timeText: '00:03', progress: 0.4 } },
    {
      name: 'playing',
      input: { runState: 'running', activeRunMacro: alpha, runIterationsCompleted: 1, remaining: 450 },
      view: { timeText: '07:30', progress: 0.25, variant: 'playing', label: 'Playing: Alpha', subLabel: '2/4', glow: true },
    },
    {
      name: 'interval',
      input: { runState: 'running', macroCountdown: { id: 'b', name: 'Beta', seconds: 75 }, runIterationsCompleted: 1 },
      view: { variant: 'interval', label: 'Interval', subLabel: 'Next in 01:15' },
    },
    { name: 'running between events', input: { runState: 'running', runIterationsCompleted: 2 }, view: { label: 'Running 2/4', subLabel: null } },
    {
      name: 'paused',
      input: { runState: 'paused', runIterationsCompleted: 2, remaining: 300 },
      view: { variant: 'paused', label: 'Paused', subLabel: '2/4', progress: 0.5, glow: false },
    },
    { name: 'completed', input: { runState: 'completed', remaining: 600 }, view: { label: 'Completed', progress: 0 } },
    { name: 'an hour or more', input: { remaining: 25_200, durationSecs: 25_200 }, view: { timeText: '07:00:00' } },
    { name: 'no run duration', input: { runState: 'running', remaining: 0, durationSecs: 0 }, view: { progress: 0, timeText: '00:00' } },
    { name: 'no countdown setting', input: { runState: 'countdown', countdownRemaining: 0, countdownSeconds: 0 }, view: { progress: 0 } },
  ] as { name: string; input: Partial<RingInputs>; view: object }[])('$name', ({ input, view }) => {
    expect(ringView({ ...base, ...input })).toMatchObject(view);
  });

  it('draws the arc from its progress', () => {
    expect(ringView({ ...base, runState: 'running', remaining: 150 }).dashOffset).toBeCloseTo(RING_CIRCUMFERENCE * 0.25);
  });
});

describe('sequence dots', () => {
  it.each([
    { duration: 600, interval: 240, count: 2 },
    { duration: 0, interval: 1800, count: 0 },
    { duration: 600, interval: 0, count: 0 },
    { duration: Number.NaN, interval: 60, count: 0 },
    { duration: 25_200, interval: 1, count: 25_200 },
  ])('$duration s at $interval s gives $count dots', ({ duration, interval, count }) => {
    expect(dotCount(duration, interval)).toBe(count);
  });

  it.each([
    { index: 0, phase: 'running', done: 1, active: true, status: 'completed' },
    { index: 1, phase: 'running', done: 1, active: true, status: 'executing' },
    { index: 1, phase: 'running', done: 1, active: false, status: 'waiting' },
    { index: 1, phase: 'paused', done: 1, active: false, status: 'waiting' },
    { index: 1, phase: 'idle', done: 1, active: false, status: 'pending' },
    { index: 2, phase: 'running', done: 1, active: true, status: 'pending' },
  ] as const)('dot $index with $done done while $phase (active $active) is $status', ({ index, phase, done, active, status }) => {
    expect(dotStatus(index, phase, done, active)).toBe(status);
  });

  it('times dots from the effective start while a run is under way', () => {
    expect(dotTime(2, 60, 'running', 30, T0)).toBe(T0 - 30_000 + 120_000);
    expect(dotTime(2, 60, 'idle', 30, T0)).toBe(T0 + 120_000);
  });

  it.each([
    { count: 50, width: 300, height: 48, shown: 20, rest: 30 },
    { count: 20, width: 300, height: 48, shown: 20, rest: 0 },
    { count: 50, width: 50, height: 48, shown: 50, rest: 0 },
  ])('$count dots in $width x $height show $shown and $rest more', ({ count, width, height, shown, rest }) => {
    expect(fitDots(count, width, height)).toEqual({ shown, rest });
  });
});

describe('time fields', () => {
  it.each([
    ['00:00:02', 'hours-minutes-seconds', '00:00:02'],
    ['7:5:0', 'hours-minutes-seconds', '07:05:00'],
    [' 23:59:59 ', 'hours-minutes-seconds', '23:59:59'],
    ['abc', 'hours-minutes-seconds', null],
    ['ab:cd:ef', 'hours-minutes-seconds', null],
    ['99:99:99', 'hours-minutes-seconds', null],
    ['24:00:00', 'hours-minutes-seconds', null],
    ['00:60:00', 'hours-minutes-seconds', null],
    ['00:00:60', 'hours-minutes-seconds', null],
    ['01:30', 'hours-minutes-seconds', null],
    ['1:2:3:4', 'hours-minutes-seconds', null],
    ['-1:00:00', 'hours-minutes-seconds', null],
    ['', 'hours-minutes-seconds', null],
    ['01:30', 'minutes-seconds', '01:30'],
    ['10:00', 'minutes-seconds', '10:00'],
    ['10:01', 'minutes-seconds', null],
    ['00:75', 'minutes-seconds', null],
    ['1.5:00', 'minutes-seconds', null],
    ['00:00:05', 'minutes-seconds', null],
  ] as const)('%j as %s reads %j', (text, shape, expected) => {
    expect(readTimeField(text, shape)).toBe(expected);
  });
});

describe("a finished run's inputs that did not play", () => {
  const none = { clicks: 0, drags: 0, keys: 0, scrolls: 0 };
  it.each<{ phase: RunPhase; counts: Partial<typeof none>; text: string | null }>([
    { phase: 'completed', counts: { clicks: 3 }, text: 'Last run: 3 clicks did not play' },
    { phase: 'idle', counts: { clicks: 1 }, text: 'Last run: 1 click did not play' },
    { phase: 'completed', counts: { clicks: 1, keys: 5 }, text: 'Last run: 1 click and 5 keys did not play' },
    { phase: 'idle', counts: { keys: 2, scrolls: 1 }, text: 'Last run: 2 keys and 1 scroll did not play' },
    { phase: 'completed', counts: {}, text: null },
    { phase: 'running', counts: { keys: 2 }, text: null },
    { phase: 'paused', counts: { clicks: 2 }, text: null },
    { phase: 'scheduled', counts: { drags: 1 }, text: null },
  ])('$phase with $counts', ({ phase, counts, text }) => {
    expect(lastRunNotPlayedText(phase, { ...none, ...counts })).toBe(text);
  });
});

describe('success rate', () => {
  it.each([
    { runsToday: 0, successful: 0, rate: 0 },
    { runsToday: 4, successful: 4, rate: 100 },
    { runsToday: 3, successful: 2, rate: 67 },
    { runsToday: 2, successful: 0, rate: 0 },
    // A count the store cannot have answered never shows above 100 or below 0.
    { runsToday: 2, successful: 5, rate: 100 },
    { runsToday: 2, successful: -1, rate: 0 },
  ])('$successful of $runsToday runs today gives $rate', ({ runsToday, successful, rate }) => {
    expect(successRate(runsToday, successful)).toBe(rate);
  });
});
