import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createToastQueue, openToastId, type Toast } from './toast_queue';

describe('toast queue', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const queue = () =>
    createToastQueue({ setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (handle) => clearTimeout(handle as number) });
  const titles = (toasts: readonly { title: string }[]) => toasts.map((toast) => toast.title);

  it('keeps at most three, the newest pushing the oldest out', () => {
    const toasts = queue();
    for (const title of ['one', 'two', 'three', 'four']) toasts.show({ type: 'info', title });
    expect(titles(toasts.current())).toEqual(['two', 'three', 'four']);
  });

  it('closes each toast four seconds after it was shown', () => {
    const toasts = queue();
    toasts.show({ type: 'success', title: 'first' });
    vi.advanceTimersByTime(1000);
    toasts.show({ type: 'error', title: 'second' });
    vi.advanceTimersByTime(2999);
    expect(titles(toasts.current())).toEqual(['first', 'second']);
    vi.advanceTimersByTime(1);
    expect(titles(toasts.current())).toEqual(['second']);
    vi.advanceTimersByTime(1000);
    expect(toasts.current()).toEqual([]);
  });

  it.each<{ name: string; shown: { title: string; lasting?: true }[]; after: number; left: string[] }>([
    { name: 'a lasting toast stays past the others', shown: [{ title: 'lasting', lasting: true }, { title: 'passing' }], after: 60000, left: ['lasting'] },
    {
      name: 'a lasting toast is not pushed out',
      shown: [{ title: 'lasting', lasting: true }, { title: 'a' }, { title: 'b' }, { title: 'c' }],
      after: 0,
      left: ['lasting', 'b', 'c'],
    },
  ])('$name', ({ shown, after, left }) => {
    const toasts = queue();
    for (const toast of shown) toasts.show({ type: 'warning', ...toast });
    vi.advanceTimersByTime(after);
    expect(titles(toasts.current())).toEqual(left);
  });

  it('a toast closed by hand tells its listeners once and leaves no timer behind', () => {
    const toasts = queue();
    let changes = 0;
    toasts.subscribe(() => (changes += 1));
    const id = toasts.show({ type: 'warning', title: 'gone' });
    toasts.dismiss(id);
    vi.advanceTimersByTime(5000);
    expect(changes).toBe(2);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('the toast shown in full', () => {
  const toast = (id: number): Toast => ({ id, type: 'info', title: `t${id}` });
  it.each([
    { name: 'none without toasts', ids: [], opened: null, open: null },
    { name: 'the newest by default', ids: [1, 2, 3], opened: null, open: 3 },
    { name: 'the one the user opened', ids: [1, 2, 3], opened: { id: 1, newest: 3 }, open: 1 },
    { name: 'the one the user opened, after the newest closed', ids: [1, 2], opened: { id: 1, newest: 3 }, open: 1 },
    // Closed by the user or its timer: the newest opens again.
    { name: 'the newest once the opened one has gone', ids: [2, 3], opened: { id: 1, newest: 3 }, open: 3 },
    // A toast that comes later is not hidden behind the one opened before it.
    { name: 'a toast that came since', ids: [2, 3, 4], opened: { id: 2, newest: 3 }, open: 4 },
  ])('$name', ({ ids, opened, open }) => {
    expect(openToastId(ids.map(toast), opened)).toBe(open);
  });
});
