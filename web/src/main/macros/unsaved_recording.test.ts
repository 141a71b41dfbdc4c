import { describe, expect, it } from 'vitest';
import { createLatestSender } from './unsaved_recording';

interface Call {
  value: string | null;
  settle: (ok: boolean) => void;
}

function sender() {
  const calls: Call[] = [];
  const errors: unknown[] = [];
  const latest = createLatestSender<string | null>(
    (value) =>
      new Promise((resolve, reject) => calls.push({ value, settle: (ok) => (ok ? resolve(null) : reject('refused')) })),
    (reason) => errors.push(reason),
    null,
  );
  return { latest, calls, errors };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the latest sender', () => {
  it.each<{ name: string; steps: (string | null | 'ok' | 'fail')[]; sent: (string | null)[] }>([
    { name: 'sends nothing for what the receiver already holds', steps: [null], sent: [] },
    { name: 'sends one value at a time and only the latest that waited', steps: ['a', 'b', 'c', 'ok', 'ok'], sent: ['a', 'c'] },
    { name: 'sends nothing again for the value last kept', steps: ['a', 'ok', 'a'], sent: ['a'] },
    { name: 'sends a value again after it was refused', steps: ['a', 'fail', 'a'], sent: ['a', 'a'] },
    { name: 'goes back to nothing held', steps: ['a', 'ok', null, 'ok'], sent: ['a', null] },
  ])('$name', async ({ steps, sent }) => {
    const { latest, calls } = sender();
    let answered = 0;
    for (const step of steps) {
      if (step === 'ok' || step === 'fail') {
        calls[answered++].settle(step === 'ok');
        await settle();
      } else {
        latest.update(step);
      }
    }
    expect(calls.map((call) => call.value)).toEqual(sent);
  });
});
