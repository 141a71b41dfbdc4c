import { describe, expect, it } from 'vitest';
import {
  buildKeepAwakeConfig,
  clampSetting,
  CUSTOM_MINUTES_RANGE,
  DEFAULT_KEEP_AWAKE_SETTINGS,
  DISTANCE_RANGE,
  elapsedSeconds,
  formatElapsed,
  INTERVAL_RANGE,
  readKeepAwakeStatus,
  type KeepAwakeSettings,
} from './keep_awake_model';

describe('keep-awake request', () => {
  it.each([
    { choice: '30m', custom: 60, duration: { type: 'minutes', value: 30 } },
    { choice: '2h', custom: 60, duration: { type: 'hours', value: 2 } },
    { choice: 'untilStopped', custom: 60, duration: { type: 'untilStopped' } },
    { choice: 'custom', custom: 1, duration: { type: 'minutes', value: 1 } },
    { choice: 'custom', custom: 0, duration: { type: 'minutes', value: 1 } },
  ] as const)('$choice with custom $custom sends $duration', ({ choice, custom, duration }) => {
    const config = buildKeepAwakeConfig({ ...DEFAULT_KEEP_AWAKE_SETTINGS, durationChoice: choice, customMinutes: custom });
    expect(config.duration).toEqual(duration);
    expect(JSON.stringify(config.duration)).not.toContain('value":null');
  });

  it('sends the switches and the slider ends exactly', () => {
    const settings: KeepAwakeSettings = {
      ...DEFAULT_KEEP_AWAKE_SETTINGS,
      useMouseMovement: false,
      useCaffeinate: true,
      movementIntervalSecs: 30,
      movementDistancePx: 5,
    };
    expect(buildKeepAwakeConfig(settings)).toEqual({
      duration: { type: 'untilStopped' },
      useMouseMovement: false,
      useCaffeinate: true,
      movementIntervalSecs: 30,
      movementDistancePx: 5,
    });
    expect(buildKeepAwakeConfig({ ...settings, movementIntervalSecs: 120, movementDistancePx: 1 })).toMatchObject({
      movementIntervalSecs: 120,
      movementDistancePx: 1,
    });
  });

  it.each([
    { input: '0', current: 60, range: CUSTOM_MINUTES_RANGE, expected: 1 },
    { input: '2000', current: 60, range: CUSTOM_MINUTES_RANGE, expected: 1440 },
    { input: '12.6', current: 60, range: CUSTOM_MINUTES_RANGE, expected: 13 },
    { input: '', current: 60, range: CUSTOM_MINUTES_RANGE, expected: 60 },
    { input: 'abc', current: 45, range: CUSTOM_MINUTES_RANGE, expected: 45 },
    { input: Number.POSITIVE_INFINITY, current: 45, range: CUSTOM_MINUTES_RANGE, expected: 45 },
    { input: 10, current: 60, range: INTERVAL_RANGE, expected: 30 },
    { input: 500, current: 60, range: INTERVAL_RANGE, expected: 120 },
    { input: -4, current: 3, range: DISTANCE_RANGE, expected: 1 },
    { input: 9, current: 3, range: DISTANCE_RANGE, expected: 5 },
  ])('$input with range $range.min..$range.max gives $expected', ({ input, current, range, expected }) => {
    expect(clampSetting(input, current, range)).toBe(expected);
  });
});

describe('keep-awake status and elapsed time', () => {
  const started = '2026-01-05T14:00:00Z';
  const at = (seconds: number) => Date.parse(started) + seconds * 1000;

  it.each([
    { status: { active: true, startedAt: started, movementsCount: 2 }, now: at(61.9), seconds: 61 },
    { status: { active: true, startedAt: started, movementsCount: 0 }, now: at(-5), seconds: 0 },
    { status: { active: false, startedAt: started, movementsCount: 0 }, now: at(100), seconds: 0 },
    { status: { active: true, startedAt: null, movementsCount: 0 }, now: at(100), seconds: 0 },
    { status: { active: true, startedAt: 'not a time', movementsCount: 0 }, now: at(100), seconds: 0 },
  ])('elapsed $seconds s', ({ status, now, seconds }) => {
    expect(elapsedSeconds(status, now)).toBe(seconds);
  });

  it.each([
    { seconds: 0, text: '0:00' },
    { seconds: 65, text: '1:05' },
    { seconds: 3599, text: '59:59' },
    { seconds: 3600, text: '1:00:00' },
    { seconds: 36_061, text: '10:01:01' },
  ])('$seconds s reads $text', ({ seconds, text }) => {
    expect(formatElapsed(seconds)).toBe(text);
  });

  it('reads the back end status, ignoring members the view does not use', () => {
    const answer = { active: true, startedAt: '2026-01-05T14:00:00Z', duration: { type: 'untilStopped' }, movementsCount: 4, nextMovementSecs: null };
    expect(readKeepAwakeStatus(answer)).toEqual({ active: true, startedAt: '2026-01-05T14:00:00Z', movementsCount: 4 });
    expect(readKeepAwakeStatus(null)).toEqual({ active: false, startedAt: null, movementsCount: 0 });
  });
});
