// What the macro editor's Cancel and close button do with a recording: one under way is stopped first, recorded
// steps that no save has kept are dropped only once the user agrees, anything else closes at once.
import type { PendingAction } from '../shared/run_state';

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
