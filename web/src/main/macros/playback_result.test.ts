import { describe, expect, it } from 'vitest';
import { NONE_NOT_PLAYED } from '../shared/not_played';
import { lastTestText, notPlayedSummary, playbackFinished, testEndText, withFinished, type PlaybackFinished, type TestEnd, type TestOutcome } from './playback_result';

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
    // Each kind counted as what it is: the keys after a click that did not play are keys.
    [
      "Playing back 6 events; 1 click and 5 keys did not play: 'Tool' is not open, typing not played: its click did not play",
      "1 click and 5 keys did not play: 'Tool' is not open, typing not played: its click did not play",
      "Last Test: 1 click and 5 keys did not play: 'Tool' is not open, typing not played: its click did not play",
    ],
    ['Playing back 3 events; ', null, 'Last Test: all 3 events played'],
    [null, null, 'Last Test: played'],
    [{ message: 'Playing back 1 events; x' }, null, 'Last Test: played'],
    ['Something else; x', null, 'Last Test: played'],
  ])('%j', (answer, summary, text) => {
    expect(notPlayedSummary(answer)).toBe(summary);
    expect(lastTestText({ answer })).toBe(text);
  });

  it('a refused test says why', () => {
    expect(lastTestText({ failure: 'No events to play' })).toBe('Last Test did not play: No events to play');
  });

  // The stopped Test's answer is the back end's bare cancel text; what played comes with `playback_finished`,
  // before or after it, with what did not play and whether a quit ended it.
  const ended = (played: number, total: number, more: Partial<PlaybackFinished> = {}): PlaybackFinished => ({ played, total, cancelled: true, byQuit: false, notPlayed: NONE_NOT_PLAYED, ...more });
  it.each([
    { name: 'stopped mid-way', failure: 'Failed to play macro: Playback cancelled', finished: ended(3, 18), text: 'Last Test: Test stopped after 3 of 18 events' },
    { name: 'stopped before its first event', failure: 'Failed to play macro: Playback cancelled', finished: ended(0, 1), text: 'Last Test: Test stopped after 0 of 1 event' },
    { name: 'stopped, its count not yet told', failure: 'Failed to play macro: Playback cancelled', finished: null, text: 'Last Test: Test stopped' },
    { name: 'stopped, the bare cancel text', failure: 'Playback cancelled', finished: ended(5, 6), text: 'Last Test: Test stopped after 5 of 6 events' },
    { name: 'stopped after clicks that did not play', failure: 'Playback cancelled', finished: ended(5, 9, { notPlayed: { clicks: 2, drags: 0, keys: 3, scrolls: 0 } }), text: 'Last Test: Test stopped after 5 of 9 events; 2 clicks and 3 keys did not play' },
    { name: 'ended by a quit, nothing pressed', failure: 'Playback cancelled', finished: ended(2, 9, { byQuit: true }), text: 'Last Test: ended by Quit after 2 of 9 events' },
    { name: 'failed mid-way', failure: 'Failed to play macro: Element search failed', finished: { ...ended(2, 6), cancelled: false }, text: 'Last Test did not play: Failed to play macro: Element search failed' },
  ])('a Test $name', ({ failure, finished, text }) => {
    expect(lastTestText({ failure }, finished)).toBe(text);
  });

  it.each<[unknown, ReturnType<typeof playbackFinished>]>([
    [{ played: 3, total: 18, cancelled: true }, ended(3, 18)],
    [{ played: 3, total: 18, cancelled: true, byQuit: true, notPlayed: { keys: 1 } }, ended(3, 18, { byQuit: true, notPlayed: { ...NONE_NOT_PLAYED, keys: 1 } })],
    [{ played: 3, total: 18, cancelled: true, byQuit: 'yes', notPlayed: 4 }, ended(3, 18)],
    [{ played: 19, total: 18, cancelled: true }, null],
    [{ played: -1, total: 18, cancelled: true }, null],
    [{ played: 1.5, total: 18, cancelled: true }, null],
    [{ played: 3, total: 18 }, null],
    [null, null],
    ['3 of 18', null],
  ])('the finished playback %j reads as %j', (payload, read) => {
    expect(playbackFinished(payload)).toEqual(read);
  });

  // The answer and the count reach the page in either order; the text that stays is the same.
  describe('a Test whose answer and count come in either order', () => {
    const stopped: TestOutcome = { failure: 'Failed to play macro: Playback cancelled' };
    const told = { played: 3, total: 18, cancelled: true };
    const answered = (end: TestEnd, outcome: TestOutcome): TestEnd => ({ ...end, outcome });
    const underWay: TestEnd = { total: 18, outcome: null, finished: null };

    it.each([
      { name: 'answer first', steps: [(end: TestEnd) => answered(end, stopped), (end: TestEnd) => withFinished(end, told)] },
      { name: 'count first', steps: [(end: TestEnd) => withFinished(end, told), (end: TestEnd) => answered(end, stopped)] },
    ])('$name', ({ steps }) => {
      const end = steps.reduce((folded, step) => step(folded), underWay);
      expect(testEndText(end)).toBe('Last Test: Test stopped after 3 of 18 events');
    });

    it('nothing is told before the answer', () => {
      expect(testEndText(withFinished(underWay, told))).toBeNull();
    });

    it.each([
      { name: "another playback's count", payload: { played: 1, total: 5, cancelled: true } },
      { name: 'a second count', payload: { played: 9, total: 18, cancelled: true }, after: told },
      { name: 'a malformed count', payload: { played: 'three', total: 18, cancelled: true } },
    ])('$name is not taken', ({ payload, after }) => {
      const before = after ? withFinished(underWay, after) : underWay;
      expect(withFinished(before, payload)).toBe(before);
    });
  });
});
