import { describe, expect, it } from 'vitest';
import { answerAfterClosing, draftChanged, nextStorePhase, STORE_IDLE, type StoreEvent, type StorePhase } from './editor_session';
import type { MacroDraft } from './library';

describe('the draft changed since the editor opened', () => {
  const opened = { id: 'm1', name: 'Macro 1', colorId: 'peach', rawEvents: [], groupedEvents: [] } as unknown as MacroDraft;
  it.each([
    { name: 'the draft it opened with', draft: opened, changed: false },
    { name: 'an equal copy', draft: { ...opened }, changed: false },
    { name: 'a typed name', draft: { ...opened, name: 'Weekly report' }, changed: true },
    { name: 'another colour', draft: { ...opened, colorId: 'mint' }, changed: true },
    { name: 'a loop added', draft: { ...opened, groupedEvents: [{ id: 'l1' }] } as unknown as MacroDraft, changed: true },
  ])('the draft changed with $name: $changed', ({ draft, changed }) => {
    expect(draftChanged({ draft, opened })).toBe(changed);
  });
});

describe("the editor's Save and Delete", () => {
  const run = (events: StoreEvent[], from: StorePhase = STORE_IDLE) => {
    let phase: StorePhase | 'closed' = from;
    for (const event of events) if (phase !== 'closed') phase = nextStorePhase(phase, event);
    return phase;
  };
  it.each<{ name: string; events: StoreEvent[]; from?: StorePhase; after: StorePhase | 'closed' }>([
    { name: 'a kept save closes', events: [{ type: 'begin', action: 'save' }, { type: 'answered', failure: null }], after: 'closed' },
    { name: 'a kept delete closes', events: [{ type: 'begin', action: 'delete' }, { type: 'answered', failure: null }], after: 'closed' },
    {
      name: 'a refused save stays with the refusal',
      events: [{ type: 'begin', action: 'save' }, { type: 'answered', failure: 'disk full' }],
      after: { kind: 'idle', refusal: 'The macro could not be saved: disk full' },
    },
    {
      name: 'a refused delete stays with the refusal',
      events: [{ type: 'begin', action: 'delete' }, { type: 'answered', failure: 'database is locked' }],
      after: { kind: 'idle', refusal: 'The macro could not be deleted: database is locked' },
    },
    // A store that takes long is still waited for: no answer is never a success.
    { name: 'a slow save keeps waiting', events: [{ type: 'begin', action: 'save' }, { type: 'overdue' }], after: { kind: 'storing', action: 'save', overdue: true } },
    {
      name: 'a refusal after the wait ran long is shown',
      events: [{ type: 'begin', action: 'save' }, { type: 'overdue' }, { type: 'answered', failure: 'disk full' }],
      after: { kind: 'idle', refusal: 'The macro could not be saved: disk full' },
    },
    { name: 'a second press while waiting changes nothing', events: [{ type: 'begin', action: 'save' }, { type: 'begin', action: 'delete' }], after: { kind: 'storing', action: 'save', overdue: false } },
    { name: 'the next Save clears the last refusal', from: { kind: 'idle', refusal: 'x' }, events: [{ type: 'begin', action: 'save' }], after: { kind: 'storing', action: 'save', overdue: false } },
    { name: 'an answer nobody waits for changes nothing', events: [{ type: 'answered', failure: null }], after: STORE_IDLE },
  ])('$name', ({ events, from, after }) => {
    expect(run(events, from)).toEqual(after);
  });
});

describe('the store answering an editor that has closed', () => {
  it.each([
    { name: 'a kept save tells nothing', action: 'save', failure: null, told: null },
    { name: 'a refused save says so', action: 'save', failure: 'disk full', told: { title: 'The macro could not be saved', description: 'disk full' } },
    { name: 'a refused delete says so', action: 'delete', failure: 'database is locked', told: { title: 'The macro could not be deleted', description: 'database is locked' } },
  ] as const)('the answer once closed: $name', ({ action, failure, told }) => {
    expect(answerAfterClosing(action, failure)).toEqual(told);
  });
});
