import { describe, expect, it } from 'vitest';
import { afterStop, closeWithoutWaitingStep, editorHolding, exitStep, type EditorHolding, type ExitStep } from './editor_exit';
import { STORE_IDLE, type StorePhase } from './editor_session';

// A step as the table writes it: "ask steps" for a question naming recorded steps.
const said = (step: ExitStep | null) => (step === null ? null : step.step === 'ask' ? `ask ${step.loses}` : step.step);

const quiet: EditorHolding = { recording: false, unsavedSteps: false, changed: false, pendingAction: null, storing: false };

describe('leaving the editor', () => {
  // One row per thing the editor holds; the columns are the ways out: Cancel (and the close button, another
  // macro, a delete from the details), Escape (and the backdrop), and a quit.
  it.each<{ holds: string; holding: Partial<EditorHolding>; close: string; dismiss: string; quit: string }>([
    { holds: 'nothing', holding: {}, close: 'leave', dismiss: 'leave', quit: 'leave' },
    { holds: 'a typed name', holding: { changed: true }, close: 'ask changes', dismiss: 'ask changes', quit: 'ask changes' },
    { holds: 'recorded steps not saved', holding: { unsavedSteps: true }, close: 'ask steps', dismiss: 'ask steps', quit: 'ask steps' },
    { holds: 'recorded steps and a typed name', holding: { unsavedSteps: true, changed: true }, close: 'ask steps', dismiss: 'ask steps', quit: 'ask steps' },
    // Leaving stops the recording and then asks; a quit asks without stopping it.
    { holds: 'a recording', holding: { recording: true }, close: 'stop-first', dismiss: 'wait', quit: 'ask recording' },
    { holds: 'a recording over unsaved steps', holding: { recording: true, unsavedSteps: true }, close: 'stop-first', dismiss: 'wait', quit: 'ask recording' },
    { holds: 'a typed name while recording', holding: { recording: true, changed: true }, close: 'stop-first', dismiss: 'wait', quit: 'ask recording' },
    // A Test playing keeps the editor; a quit asks only about what would be lost.
    { holds: 'a test playing', holding: { pendingAction: 'test-macro' }, close: 'wait', dismiss: 'wait', quit: 'leave' },
    { holds: 'a typed name while a test plays', holding: { pendingAction: 'test-macro', changed: true }, close: 'wait', dismiss: 'wait', quit: 'ask changes' },
    // The answer of a start or a stop under way decides what there is to lose; no stop can run meanwhile.
    { holds: 'a recording starting', holding: { pendingAction: 'record-start' }, close: 'wait', dismiss: 'wait', quit: 'leave' },
    { holds: 'a recording stopping', holding: { recording: true, pendingAction: 'record-stop' }, close: 'wait', dismiss: 'wait', quit: 'ask recording' },
    { holds: 'a recording while a refused test ends', holding: { recording: true, pendingAction: 'test-macro' }, close: 'wait', dismiss: 'wait', quit: 'ask recording' },
    // The store's answer decides whether the editor closes; a quit meanwhile asks, and a kept save ends the question.
    { holds: 'a save waiting for the store', holding: { storing: true }, close: 'wait', dismiss: 'wait', quit: 'leave' },
    { holds: 'a typed name being saved', holding: { storing: true, changed: true }, close: 'wait', dismiss: 'wait', quit: 'ask changes' },
    { holds: 'a save of recorded steps waiting', holding: { storing: true, unsavedSteps: true }, close: 'wait', dismiss: 'wait', quit: 'ask steps' },
  ])('$holds: close $close, dismiss $dismiss, quit $quit', ({ holding, close, dismiss, quit }) => {
    const state = { ...quiet, ...holding };
    expect([said(exitStep('close', state)), said(exitStep('dismiss', state)), said(exitStep('quit', state))]).toEqual([close, dismiss, quit]);
  });

  // A stop whose answer could not be read left the recording's steps with the back end.
  it.each([
    { state: 'recorded steps', unsavedRecording: true, stopFailed: false, unsavedSteps: true },
    { state: 'a stop that failed', unsavedRecording: false, stopFailed: true, unsavedSteps: true },
    { state: 'nothing recorded', unsavedRecording: false, stopFailed: false, unsavedSteps: false },
  ])('holds unsaved steps after $state: $unsavedSteps', ({ unsavedRecording, stopFailed, unsavedSteps }) => {
    const holding = editorHolding({ unsavedRecording, store: STORE_IDLE }, { isRecording: false, stopFailed }, null);
    expect(holding.unsavedSteps).toBe(unsavedSteps);
  });

  it.each([
    { stopped: 'with events', recordedEvents: 4, unsavedSteps: false, changed: false, then: 'ask steps' },
    { stopped: 'with nothing, over steps recorded earlier', recordedEvents: 0, unsavedSteps: true, changed: false, then: 'ask steps' },
    { stopped: 'with nothing', recordedEvents: 0, unsavedSteps: false, changed: false, then: 'leave' },
    { stopped: 'with nothing, a name typed', recordedEvents: 0, unsavedSteps: false, changed: true, then: 'ask changes' },
    { stopped: 'with events, a name typed', recordedEvents: 4, unsavedSteps: false, changed: true, then: 'ask steps' },
    // The back end still holds what the recording took: only the user lets it go.
    { stopped: 'with a failure', recordedEvents: null, unsavedSteps: false, changed: false, then: 'ask steps' },
  ])('after the stop it asked for, $stopped: $then', ({ recordedEvents, unsavedSteps, changed, then }) => {
    expect(said(afterStop(recordedEvents, { unsavedSteps, changed }))).toBe(then);
  });
});

describe('closing the editor without waiting for the store', () => {
  const overdueSave: StorePhase = { kind: 'storing', action: 'save', overdue: true };
  it.each<{ name: string; phase: StorePhase; holding?: Partial<EditorHolding>; step: string | null }>([
    // Offered only once the note says that the store has not answered.
    { name: 'not offered while idle', phase: STORE_IDLE, step: null },
    { name: 'not offered after a refusal', phase: { kind: 'idle', refusal: 'x' }, step: null },
    { name: 'not offered before the wait runs long', phase: { kind: 'storing', action: 'save', overdue: false }, step: null },
    { name: 'a long save closes at once', phase: overdueSave, step: 'leave' },
    { name: 'a long delete closes at once', phase: { kind: 'storing', action: 'delete', overdue: true }, step: 'leave' },
    // A refusal after the editor has gone would lose them.
    { name: 'recorded steps no save has kept are asked about', phase: overdueSave, holding: { unsavedSteps: true }, step: 'ask steps' },
    { name: 'a Test playing is waited for', phase: overdueSave, holding: { pendingAction: 'test-macro' }, step: 'wait' },
    { name: 'a recording is stopped first', phase: overdueSave, holding: { recording: true }, step: 'stop-first' },
  ])('$name', ({ phase, holding, step }) => {
    expect(said(closeWithoutWaitingStep(phase, { ...quiet, ...holding }))).toBe(step);
  });
});
