import { describe, expect, it } from 'vitest';
import { addNotPlayed, anyNotPlayed, NONE_NOT_PLAYED, notPlayedText, readNotPlayed } from './not_played';

const counts = (partial: Partial<typeof NONE_NOT_PLAYED>) => ({ ...NONE_NOT_PLAYED, ...partial });

describe('the words for inputs that did not play', () => {
  it.each([
    { counts: {}, text: null },
    { counts: { clicks: 1 }, text: '1 click did not play' },
    { counts: { clicks: 3 }, text: '3 clicks did not play' },
    { counts: { keys: 1 }, text: '1 key did not play' },
    { counts: { clicks: 1, keys: 5 }, text: '1 click and 5 keys did not play' },
    { counts: { drags: 2, scrolls: 1 }, text: '2 drags and 1 scroll did not play' },
    // The kinds keep their order whatever order they were counted in.
    { counts: { scrolls: 2, keys: 5, drags: 1, clicks: 1 }, text: '1 click, 1 drag, 5 keys and 2 scrolls did not play' },
    { counts: { clicks: 2, drags: 1, keys: 1 }, text: '2 clicks, 1 drag and 1 key did not play' },
  ])('$text', ({ counts: partial, text }) => {
    const given = counts(partial);
    expect(notPlayedText(given)).toBe(text);
    expect(anyNotPlayed(given)).toBe(text !== null);
  });

  it.each([
    { name: 'every kind', value: { clicks: 1, drags: 2, keys: 3, scrolls: 4 }, read: { clicks: 1, drags: 2, keys: 3, scrolls: 4 } },
    { name: 'the kinds left out', value: { keys: 5 }, read: counts({ keys: 5 }) },
    { name: 'counts that are no counts', value: { clicks: -1, drags: '2', keys: Number.NaN, scrolls: 2.7 }, read: counts({ scrolls: 2 }) },
    { name: 'no object', value: null, read: NONE_NOT_PLAYED },
    { name: 'nothing', value: undefined, read: NONE_NOT_PLAYED },
  ])('reads $name', ({ value, read }) => {
    expect(readNotPlayed(value)).toEqual(read);
  });

  it('adds kind to kind', () => {
    expect(addNotPlayed(counts({ clicks: 1, keys: 2 }), counts({ keys: 3, scrolls: 1 }))).toEqual(counts({ clicks: 1, keys: 5, scrolls: 1 }));
  });
});
