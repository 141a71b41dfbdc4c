import { describe, expect, it } from 'vitest';
import { playbackFallback } from './playback_result';

describe('playbackFallback', () => {
  it.each([
    ['Playing back 12 events', null],
    [
      "Playing back 12 events; 1 click fell back to its recorded position: 'Document' not found",
      "1 click fell back to its recorded position: 'Document' not found",
    ],
    ["Playing back 2 events; 2 clicks fell back to their recorded positions: 'a; b' not found",
      "2 clicks fell back to their recorded positions: 'a; b' not found"],
    [null, null],
    [{ message: 'Playing back 1 events; x' }, null],
    ['Something else; x', null],
  ])('%j gives %j', (answer, expected) => {
    expect(playbackFallback(answer)).toBe(expected);
  });
});
