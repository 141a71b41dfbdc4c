import { describe, expect, it } from 'vitest';
import { createRunHistoryWriter } from './run_history_writer';

function deferred() {
  let resolve!: (value: unknown) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup() {
  const log: string[] = [];
  const pending: { name: string; args: Record<string, unknown>; answer: ReturnType<typeof deferred> }[] = [];
  const writer = createRunHistoryWriter({
    invoke(name, args) {
      const answer = deferred();
      pending.push({ name, args, answer });
      log.push(`sent ${name}`);
      return answer.promise;
    },
    markStale: () => log.push('stale'),
    logError: (message) => log.push(`error ${message}`),
  });
  return { writer, log, pending };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('run history writer', () => {
  it('sends a completion only after its creation was answered, and marks stale after the completion', async () => {
    const { writer, log, pending } = setup();
    void writer.create('r1', 2);
    const done = writer.complete('r1', 'completed', null, { clicks: 1, drags: 0, keys: 5, scrolls: 0 });
    await settle();
    expect(log).toEqual(['sent create_run_entry']);
    pending[0].answer.resolve(null);
    await settle();
    expect(log).toEqual(['sent create_run_entry', 'sent complete_run_entry']);
    expect(pending[1].args).toEqual({ id: 'r1', status: 'completed', errorMessage: null, notPlayed: { clicks: 1, drags: 0, keys: 5, scrolls: 0 } });
    pending[1].answer.resolve(null);
    await done;
    expect(log.at(-1)).toBe('stale');
  });

  it.each([
    {
      name: 'a failed creation skips the completion',
      createFails: true,
      completeFails: false,
      expected: ['sent create_run_entry', 'error Failed to create run history entry', 'stale'],
    },
    {
      name: 'a failed completion is logged',
      createFails: false,
      completeFails: true,
      expected: ['sent create_run_entry', 'sent complete_run_entry', 'error Failed to complete run history entry', 'stale'],
    },
  ])('$name and still marks the history stale', async ({ createFails, completeFails, expected }) => {
    const { writer, log, pending } = setup();
    void writer.create('r1', 1);
    const done = writer.complete('r1', 'error', 'boom');
    if (createFails) pending[0].answer.reject('disk full');
    else pending[0].answer.resolve(null);
    await settle();
    if (!createFails) {
      if (completeFails) pending[1].answer.reject('Failed to find run entry');
      else pending[1].answer.resolve(null);
    }
    await done;
    expect(log).toEqual(expected);
  });

  it('a completion without a run id only marks the history stale', async () => {
    const { writer, log } = setup();
    await writer.complete(null, 'stopped', null);
    expect(log).toEqual(['stale']);
  });
});
