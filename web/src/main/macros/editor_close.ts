// When the macro editor closes: Cancel and the close button stop a recording under way first, drop recorded steps
// that no save has kept only once the user agrees, and close at once otherwise; Save and Delete close only once
// the store has kept the change.
import type { PendingAction } from '../shared/run_state';
import type { MacroEditorState } from './library';

export type EditorCloseStep = 'close' | 'ask' | 'stop-first' | 'wait';

export interface EditorCloseState {
  isRecording: boolean;
  // The page's one busy marker: a start or a stop of a recording under way decides what there is to lose, and
  // while any action is pending no stop can run.
  pendingAction: PendingAction | null;
  // The draft holds steps recorded since the editor opened that no save has kept.
  unsavedRecording: boolean;
}

export function editorCloseStep({ isRecording, pendingAction, unsavedRecording }: EditorCloseState): EditorCloseStep {
  if (pendingAction === 'record-start' || pendingAction === 'record-stop') return 'wait';
  if (isRecording) return pendingAction === null ? 'stop-first' : 'wait';
  return unsavedRecording ? 'ask' : 'close';
}

// After the stop that a close asked for: `recordedEvents` is the number of events the stop answered (0 when it
// failed), which land in the draft as steps that no save has kept.
export function closeAfterStop(recordedEvents: number, unsavedBefore: boolean): 'ask' | 'close' {
  return recordedEvents > 0 || unsavedBefore ? 'ask' : 'close';
}

export interface StoredEditorState extends MacroEditorState {
  unsavedRecording?: boolean;
  // Why the store refused the last Save or Delete, shown in the editor until the next one.
  storeFailure?: string;
}

// The editor once the store has answered the Save or Delete it waited for: closed when the store kept the change,
// else kept open with the failure. A refused save stays in the page's library and goes out again with the next
// save, so the editor then edits that macro rather than adding it a second time.
export function editorAfterStoreAnswer<E extends StoredEditorState>(editor: E, action: 'save' | 'delete', failure: string | null): E | null {
  if (failure === null) return null;
  if (action === 'delete') return { ...editor, storeFailure: `The macro could not be deleted: ${failure}` };
  return {
    ...editor,
    mode: 'edit',
    originalId: editor.draft.id,
    unsavedRecording: false,
    storeFailure: `The macro could not be saved: ${failure}`,
  };
}
