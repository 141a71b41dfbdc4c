import { describe, expect, it, vi } from 'vitest';
import { createScheduler } from './scheduler_store';

function scheduler(invoke: (name: string, args?: Record<string, unknown>) => Promise<unknown>) {
  let ids = 0;
  const notify = vi.fn();
  const store = createScheduler({
    invoke: invoke as never,
    notify,
    logError: vi.fn(),
    now: () => new Date(2026, 0, 5, 9, 0),
    newId: () => `id-${++ids}`,
  });
  store.openAddSchedule();
  store.updateDraft({ title: 'Morning', macroIds: ['m1'] });
  return { store, notify };
}

describe('saving a schedule', () => {
  it.each([
    { outcome: 'answered', fails: false },
    { outcome: 'failed', fails: true },
  ])('a second Save while the first is pending stores nothing more ($outcome)', async ({ fails }) => {
    let answer!: { resolve(value: unknown): void; reject(reason: unknown): void };
    const invoke = vi.fn((_name: string, args?: Record<string, unknown>) =>
      new Promise((resolve, reject) => (answer = { resolve: () => resolve(args?.run), reject })),
    );
    const { store, notify } = scheduler(invoke);
    const first = store.saveSchedule();
    const second = store.saveSchedule();
    expect(store.getState().isSaving).toBe(true);
    if (fails) answer.reject('Failed to open database');
    else answer.resolve(null);
    await Promise.all([first, second]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(store.getState().isSaving).toBe(false);
    expect(store.getState().scheduledRuns).toHaveLength(fails ? 0 : 1);
    expect(store.getState().scheduleEditor === null).toBe(!fails);
    expect(notify).toHaveBeenCalledTimes(1);
    // After a failure the editor stays and a new press saves again.
    if (fails) {
      const retry = store.saveSchedule();
      answer.resolve(null);
      await retry;
      expect(invoke).toHaveBeenCalledTimes(2);
      expect(store.getState().scheduledRuns).toHaveLength(1);
    }
  });
});
