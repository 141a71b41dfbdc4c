import { describe, expect, it } from 'vitest';
import {
  answerAfterClosing,
  closeWithoutWaitingStep,
  draftChanged,
  editorDismissible,
  editorLeaveStep,
  leaveAfterStop,
  nextStorePhase,
  STORE_IDLE,
  type LeaveState,
  type StoreEvent,
  type StorePhase,
} from './editor_session';
import type { MacroDraft } from './library';

describe('leaving the editor', () => {
  it.each([
    { state: 'nothing recorded', isRecording: false, pendingAction: null, unsavedRecording: false, storing: false, step: 'leave', dismissible: true },
    // A Test playing keeps the editor: Cancel, the close button and Escape wait for it alike.
    { state: 'a test playing', isRecording: false, pendingAction: 'test-macro', unsavedRecording: false, storing: false, step: 'wait', dismissible: false },
    // Escape and the backdrop ask then, as Cancel does.
    { state: 'recorded steps not saved', isRecording: false, pendingAction: null, unsavedRecording: true, storing: false, step: 'ask', dismissible: true },
    { state: 'a typed name', isRecording: false, pendingAction: null, unsavedRecording: false, changed: true, storing: false, step: 'ask', dismissible: true },
    { state: 'a typed name while recording', isRecording: true, pendingAction: null, unsavedRecording: false, changed: true, storing: false, step: 'stop-first', dismissible: false },
    { state: 'a typed name being saved', isRecording: false, pendingAction: null, unsavedRecording: false, changed: true, storing: true, step: 'wait', dismissible: false },
    { state: 'recording', isRecording: true, pendingAction: null, unsavedRecording: false, storing: false, step: 'stop-first', dismissible: false },
    { state: 'recording over unsaved steps', isRecording: true, pendingAction: null, unsavedRecording: true, storing: false, step: 'stop-first', dismissible: false },
    // The answer of a start or a stop under way decides what there is to lose; and no stop can run meanwhile.
    { state: 'a recording starting', isRecording: false, pendingAction: 'record-start', unsavedRecording: false, storing: false, step: 'wait', dismissible: false },
    { state: 'a recording stopping', isRecording: true, pendingAction: 'record-stop', unsavedRecording: false, storing: false, step: 'wait', dismissible: false },
    { state: 'recording while a refused test ends', isRecording: true, pendingAction: 'test-macro', unsavedRecording: false, storing: false, step: 'wait', dismissible: false },
    // The store's answer decides whether the editor closes or shows why it stays.
    { state: 'a save waiting for the store', isRecording: false, pendingAction: null, unsavedRecording: false, storing: true, step: 'wait', dismissible: false },
    { state: 'a save of recorded steps waiting', isRecording: false, pendingAction: null, unsavedRecording: true, storing: true, step: 'wait', dismissible: false },
  ] as const)('$state: $step', ({ step, dismissible, ...state }) => {
    expect(editorLeaveStep(state)).toBe(step);
    expect(editorDismissible(state)).toBe(dismissible);
  });

  it.each([
    { stopped: 'with events', recordedEvents: 4, unsavedBefore: false, changed: false, then: 'steps' },
    { stopped: 'with nothing, over steps recorded earlier', recordedEvents: 0, unsavedBefore: true, changed: false, then: 'steps' },
    { stopped: 'with nothing', recordedEvents: 0, unsavedBefore: false, changed: false, then: 'leave' },
    { stopped: 'with nothing, a name typed', recordedEvents: 0, unsavedBefore: false, changed: true, then: 'changes' },
    { stopped: 'with events, a name typed', recordedEvents: 4, unsavedBefore: false, changed: true, then: 'steps' },
  ] as const)('after the stop it asked for, $stopped: $then', ({ recordedEvents, unsavedBefore, changed, then }) => {
    expect(leaveAfterStop(recordedEvents, unsavedBefore, changed)).toBe(then);
  });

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

describe('closing the editor without waiting for the store', () => {
  const quiet: Omit<LeaveState, 'storing'> = { isRecording: false, pendingAction: null, unsavedRecording: false };
  const overdueSave: StorePhase = { kind: 'storing', action: 'save', overdue: true };
  it.each<{ name: string; phase: StorePhase; state?: Partial<typeof quiet>; step: ReturnType<typeof closeWithoutWaitingStep> }>([
    // Offered only once the note says that the store has not answered.
    { name: 'not offered while idle', phase: STORE_IDLE, step: null },
    { name: 'not offered after a refusal', phase: { kind: 'idle', refusal: 'x' }, step: null },
    { name: 'not offered before the wait runs long', phase: { kind: 'storing', action: 'save', overdue: false }, step: null },
    { name: 'a long save closes at once', phase: overdueSave, step: 'leave' },
    { name: 'a long delete closes at once', phase: { kind: 'storing', action: 'delete', overdue: true }, step: 'leave' },
    // A refusal after the editor has gone would lose them.
    { name: 'recorded steps no save has kept are asked about', phase: overdueSave, state: { unsavedRecording: true }, step: 'ask' },
    { name: 'a Test playing is waited for', phase: overdueSave, state: { pendingAction: 'test-macro' }, step: 'wait' },
    { name: 'a recording is stopped first', phase: overdueSave, state: { isRecording: true }, step: 'stop-first' },
  ])('$name', ({ phase, state, step }) => {
    expect(closeWithoutWaitingStep(phase, { ...quiet, ...state })).toBe(step);
  });

  it.each([
    { name: 'a kept save tells nothing', action: 'save', failure: null, told: null },
    { name: 'a refused save says so', action: 'save', failure: 'disk full', told: { title: 'The macro could not be saved', description: 'disk full' } },
    { name: 'a refused delete says so', action: 'delete', failure: 'database is locked', told: { title: 'The macro could not be deleted', description: 'database is locked' } },
  ] as const)('the answer once closed: $name', ({ action, failure, told }) => {
    expect(answerAfterClosing(action, failure)).toEqual(told);
  });
});
