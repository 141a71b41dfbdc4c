import { describe, expect, it } from 'vitest';
import { closeAfterStop, editorCloseStep } from './editor_close';

describe("the editor's Cancel and close button", () => {
  it.each([
    { state: 'nothing recorded', isRecording: false, pendingAction: null, unsavedRecording: false, step: 'close' },
    { state: 'a test playing', isRecording: false, pendingAction: 'test-macro', unsavedRecording: false, step: 'close' },
    { state: 'recorded steps not saved', isRecording: false, pendingAction: null, unsavedRecording: true, step: 'ask' },
    { state: 'recording', isRecording: true, pendingAction: null, unsavedRecording: false, step: 'stop-first' },
    { state: 'recording over unsaved steps', isRecording: true, pendingAction: null, unsavedRecording: true, step: 'stop-first' },
    // The answer of a start or a stop under way decides what there is to lose; and no stop can run meanwhile.
    { state: 'a recording starting', isRecording: false, pendingAction: 'record-start', unsavedRecording: false, step: 'wait' },
    { state: 'a recording stopping', isRecording: true, pendingAction: 'record-stop', unsavedRecording: false, step: 'wait' },
    { state: 'recording while a refused test ends', isRecording: true, pendingAction: 'test-macro', unsavedRecording: false, step: 'wait' },
  ] as const)('$state: $step', ({ step, ...state }) => {
    expect(editorCloseStep(state)).toBe(step);
  });

  it.each([
    { stopped: 'with events', recordedEvents: 4, unsavedBefore: false, then: 'ask' },
    { stopped: 'with nothing, over steps recorded earlier', recordedEvents: 0, unsavedBefore: true, then: 'ask' },
    { stopped: 'with nothing', recordedEvents: 0, unsavedBefore: false, then: 'close' },
  ] as const)('after the stop it asked for, $stopped: $then', ({ recordedEvents, unsavedBefore, then }) => {
    expect(closeAfterStop(recordedEvents, unsavedBefore)).toBe(then);
  });
});
