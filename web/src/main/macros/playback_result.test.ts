import { describe, expect, it } from 'vitest';
import { clicksNotPlayed, lastTestText } from './playback_result';

describe("a test playback's answer", () => {
  it.each([
    ['Playing back 12 events', null, 'Last Test: all 12 events played'],
    ["Playing back 12 events; 1 click did not play: 'View' not found", "1 click did not play: 'View' not found", "Last Test: 1 click did not play: 'View' not found"],
    // A reason may hold "; " itself: only the first one separates.
    [
      "Playing back 2 events; 2 clicks did not play: 'a; b' not found, 'Line Numbers' is covered by Pelliquart's window",
      "2 clicks did not play: 'a; b' not found, 'Line Numbers' is covered by Pelliquart's window",
      "Last Test: 2 clicks did not play: 'a; b' not found, 'Line Numbers' is covered by Pelliquart's window",
    ],
    ['Playing back 3 events; ', null, 'Last Test: all 3 events played'],
    [null, null, 'Last Test: played'],
    [{ message: 'Playing back 1 events; x' }, null, 'Last Test: played'],
    ['Something else; x', null, 'Last Test: played'],
  ])('%j', (answer, summary, text) => {
    expect(clicksNotPlayed(answer)).toBe(summary);
    expect(lastTestText({ answer })).toBe(text);
  });

  it('a refused test says why', () => {
    expect(lastTestText({ failure: 'No events to play' })).toBe('Last Test did not play: No events to play');
  });
});
