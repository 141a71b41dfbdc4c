import { describe, expect, it } from 'vitest';
import {
  formatClockTime,
  formatElapsed,
  normalizeTimeText,
  parseDurationText,
  readCountdownInput,
  readStoredCountdown,
  timeTextToSeconds,
} from './time_text';

describe('time texts', () => {
  it.each([
    ['7:0', '07:00:00'],
    ['123:45:6', '12:45:06'],
    ['', '00:00:00'],
    [undefined, '00:00:00'],
    ['7:5', '07:05:00'],
    ['01:02:03:04', '01:02:03'],
    ['ab:cd', 'ab:cd:00'],
  ])('normalizeTimeText(%j) = %j', (text, expected) => {
    expect(normalizeTimeText(text)).toBe(expected);
  });

  it.each([
    ['07:00:00', 25200],
    ['7:5', 25500],
    ['00:30:00', 1800],
    ['letters', 0],
    ['1:xx:30', 3630],
  ])('timeTextToSeconds(%j) = %d', (text, expected) => {
    expect(timeTextToSeconds(text)).toBe(expected);
  });

  it.each([
    ['900', 600],
    [900, 600],
    ['abc', 0],
    [-3, 0],
    [2.6, 3],
    ['', 0],
  ])('the countdown input %j gives %d', (input, expected) => {
    expect(readCountdownInput(input)).toBe(expected);
  });

  it.each([
    [900, 900],
    ['12', 12],
    [-3, 0],
    [2.4, 2],
    [null, 5],
    ['soon', 5],
    [undefined, 5],
  ])('a stored countdown %j loads as %d', (stored, expected) => {
    expect(readStoredCountdown(stored)).toBe(expected);
  });

  it.each([
    ['1:30:00', 5400],
    ['2:30', 150],
    ['45', 0],
    [':30', 30],
    ['1:x:0', Number.NaN],
  ])('parseDurationText(%j) = %d', (text, expected) => {
    expect(parseDurationText(text)).toBe(expected);
  });

  it.each([
    [0, 0, '12:00 AM'],
    [0, 9, '12:09 AM'],
    [9, 30, '9:30 AM'],
    [11, 59, '11:59 AM'],
    [12, 0, '12:00 PM'],
    [15, 5, '3:05 PM'],
    [23, 59, '11:59 PM'],
  ])('formatClockTime at %d:%d reads %j in UTC and on the local clock', (hour, minute, expected) => {
    expect(formatClockTime(Date.UTC(2026, 0, 1, hour, minute), 'UTC')).toBe(expected);
    expect(formatClockTime(new Date(2026, 6, 1, hour, minute))).toBe(expected);
  });

  it('formats elapsed times', () => {
    expect([0, 59, 65, 600].map(formatElapsed)).toEqual(['0:00', '0:59', '1:05', '10:00']);
  });
});
