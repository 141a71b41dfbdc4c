import { describe, expect, it } from 'vitest';
import { defaultDelayedTime, delayedStartTime, startsTomorrow, timeLeftText } from './scheduled_start';

const now = new Date(2026, 0, 5, 14, 20, 30);

describe('delayed start', () => {
  it.each([
    { text: '15:00', start: new Date(2026, 0, 5, 15, 0, 0), tomorrow: false },
    { text: '14:20', start: new Date(2026, 0, 6, 14, 20, 0), tomorrow: true },
    { text: '09:05', start: new Date(2026, 0, 6, 9, 5, 0), tomorrow: true },
    { text: '7:45', start: new Date(2026, 0, 6, 7, 45, 0), tomorrow: true },
    { text: '', start: null, tomorrow: false },
    { text: '25:00', start: null, tomorrow: false },
  ])('$text starts at $start', ({ text, start, tomorrow }) => {
    expect(delayedStartTime(text, now)).toEqual(start);
    expect(startsTomorrow(text, now)).toBe(tomorrow);
  });

  it('presets the field to half an hour from now, across midnight too', () => {
    expect(defaultDelayedTime(now)).toBe('14:50');
    expect(defaultDelayedTime(new Date(2026, 0, 5, 23, 45))).toBe('00:15');
  });

  it.each([
    { left: 3_725_400, text: '01:02:05' },
    { left: 999, text: '00:00:00' },
    { left: -5000, text: '00:00:00' },
  ])('$left ms left reads $text', ({ left, text }) => {
    expect(timeLeftText(now.getTime() + left, now.getTime())).toBe(text);
  });
});
