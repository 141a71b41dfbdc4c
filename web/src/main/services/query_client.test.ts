import { QueryObserver, focusManager } from '@tanstack/preact-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createQueryClient } from './query_client';

// A read command scripted by its answers in turn; each call takes one.
function scriptedCommand(answers: ('ok' | 'fail')[]) {
  const calls: number[] = [];
  const fn = async () => {
    calls.push(Date.now());
    const answer = answers[Math.min(calls.length - 1, answers.length - 1)];
    if (answer === 'fail') throw 'Command load_preferences failed';
    return { value: calls.length };
  };
  return { fn, calls };
}

function observe(client: ReturnType<typeof createQueryClient>, fn: () => Promise<unknown>) {
  const observer = new QueryObserver(client, { queryKey: ['probe'], queryFn: fn });
  const seen: { status: string; at: number }[] = [];
  const unsubscribe = observer.subscribe((result) => seen.push({ status: result.status, at: Date.now() }));
  return { observer, seen, unsubscribe };
}

describe('query cache policy', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
  });
  afterEach(() => {
    focusManager.setFocused(undefined);
    vi.useRealTimers();
  });

  const retryCases: { name: string; answers: ('ok' | 'fail')[]; status: string; calls: number; settledAt: number }[] = [
    { name: 'two failures report the error a second after the first', answers: ['fail', 'fail'], status: 'error', calls: 2, settledAt: 1000 },
    { name: 'one failure is hidden by the retry', answers: ['fail', 'ok'], status: 'success', calls: 2, settledAt: 1000 },
    { name: 'a success is not retried', answers: ['ok'], status: 'success', calls: 1, settledAt: 0 },
  ];
  for (const testCase of retryCases) {
    it(testCase.name, async () => {
      const client = createQueryClient();
      const command = scriptedCommand(testCase.answers);
      const { seen, unsubscribe } = observe(client, command.fn);
      await vi.advanceTimersByTimeAsync(999);
      if (testCase.settledAt > 0) expect(seen.some((entry) => entry.status !== 'pending')).toBe(false);
      await vi.advanceTimersByTimeAsync(5000);
      expect(command.calls.length).toBe(testCase.calls);
      const settled = seen.find((entry) => entry.status !== 'pending');
      expect(settled).toEqual({ status: testCase.status, at: testCase.settledAt });
      unsubscribe();
    });
  }

  it('keeps an answer fresh for five minutes and drops an unused entry after ten', async () => {
    const client = createQueryClient();
    const command = scriptedCommand(['ok']);
    const first = observe(client, command.fn);
    await vi.advanceTimersByTimeAsync(10);
    first.unsubscribe();

    // A view mounting again within the fresh time reads the cache.
    await vi.advanceTimersByTimeAsync(4 * 60 * 1000);
    const second = observe(client, command.fn);
    await vi.advanceTimersByTimeAsync(10);
    expect(command.calls.length).toBe(1);
    second.unsubscribe();

    // Past five minutes a mount fetches again.
    await vi.advanceTimersByTimeAsync(2 * 60 * 1000);
    const third = observe(client, command.fn);
    await vi.advanceTimersByTimeAsync(10);
    expect(command.calls.length).toBe(2);
    third.unsubscribe();

    await vi.advanceTimersByTimeAsync(10 * 60 * 1000 - 1000);
    expect(client.getQueryCache().find({ queryKey: ['probe'] })).toBeDefined();
    await vi.advanceTimersByTimeAsync(2000);
    expect(client.getQueryCache().find({ queryKey: ['probe'] })).toBeUndefined();
  });

  it('does not fetch again when the window regains focus', async () => {
    const client = createQueryClient();
    client.mount();
    const command = scriptedCommand(['ok']);
    const { unsubscribe } = observe(client, command.fn);
    await vi.advanceTimersByTimeAsync(10);
    await vi.advanceTimersByTimeAsync(6 * 60 * 1000);
    focusManager.setFocused(false);
    focusManager.setFocused(true);
    await vi.advanceTimersByTimeAsync(10);
    expect(command.calls.length).toBe(1);
    unsubscribe();
    client.unmount();
  });
});
