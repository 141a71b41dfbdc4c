import { describe, expect, it } from 'vitest';
import { SAFE_AGAIN_TITLE, UNSAFE_TITLE, safetyNotice } from './unsaved_steps_safety';

describe('the notice of unsaved steps that cannot be written', () => {
  it.each<{ name: string; payload: unknown; title: string | null; body?: string; lasting?: boolean }>([
    {
      name: 'with the reason, until it is taken away',
      payload: { safe: false, reason: 'No space left on device' },
      title: UNSAFE_TITLE,
      body: 'No space left on device. If Pelliquart stops before the macro is saved, the steps recorded from now on are lost.',
      lasting: true,
    },
    { name: 'without a reason', payload: { safe: false }, title: UNSAFE_TITLE, lasting: true },
    { name: 'safe again, in passing', payload: { safe: true }, title: SAFE_AGAIN_TITLE, lasting: false },
    { name: 'a payload that tells nothing', payload: { reason: 'x' }, title: null },
    { name: 'no payload', payload: null, title: null },
  ])('$name', ({ payload, title, body, lasting }) => {
    const notice = safetyNotice(payload);
    expect(notice?.title ?? null).toBe(title);
    if (body !== undefined) expect(notice?.body).toBe(body);
    if (lasting !== undefined) expect(notice?.lasting).toBe(lasting);
    expect(notice?.body ?? '').not.toMatch(/undefined/);
  });
});
