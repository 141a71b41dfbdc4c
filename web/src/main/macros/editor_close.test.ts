import { describe, expect, it } from 'vitest';
import { closeAfterStop, editorAfterStoreAnswer, editorCloseStep, type StoredEditorState } from './editor_close';
import { newDraft } from './library';
import { fixedSource } from './test_steps';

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

describe("the editor's Save and Delete once the store answered", () => {
  const draft = newDraft([], fixedSource());
  const adding: StoredEditorState = { mode: 'add', draft, unsavedRecording: true };
  const editing: StoredEditorState = { mode: 'edit', originalId: draft.id, draft };
  it.each([
    { name: 'a kept save', editor: adding, action: 'save', failure: null, after: null },
    { name: 'a kept delete', editor: editing, action: 'delete', failure: null, after: null },
    // The refused new macro is in the page's library now: a second Save must edit it, not add it again, and
    // closing drops nothing that the library does not hold.
    {
      name: 'a refused save of a new macro',
      editor: adding,
      action: 'save',
      failure: 'disk full',
      after: { mode: 'edit', originalId: draft.id, unsavedRecording: false, storeFailure: 'The macro could not be saved: disk full' },
    },
    {
      name: 'a refused save of a stored macro',
      editor: editing,
      action: 'save',
      failure: 'database is locked',
      after: { mode: 'edit', originalId: draft.id, storeFailure: 'The macro could not be saved: database is locked' },
    },
    {
      name: 'a refused delete',
      editor: editing,
      action: 'delete',
      failure: 'disk full',
      after: { mode: 'edit', originalId: draft.id, storeFailure: 'The macro could not be deleted: disk full' },
    },
  ] as const)('$name', ({ editor, action, failure, after }) => {
    const answered = editorAfterStoreAnswer(editor, action, failure);
    if (after === null) expect(answered).toBeNull();
    else expect(answered).toMatchObject({ ...after, draft });
  });
});
