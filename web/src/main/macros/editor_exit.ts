// The one rule for leaving the open editor, whichever way the user leaves it: what each way out does given a
// recording under way, recorded steps that no save has kept and changes typed into the draft. The manager, the
// editor's buttons, its dismissal and the quit question all ask here, so that no way out loses what another
// would ask about. Pure.
import type { PendingAction } from '../shared/run_state';
import type { OpenEditorState, StorePhase } from './editor_session';
import type { RecordingState } from './recording';

// The ways out: `close` is Cancel, the close button, opening another macro and deleting a macro from its
// details; `dismiss` is Escape and a press beside the editor; `quit` is the menu's, Ctrl+Q's or the tray's Quit.
export type EditorExit = 'close' | 'dismiss' | 'quit';

export interface EditorHolding {
  // A recording under way in this editor.
  recording: boolean;
  // Recorded steps that no save has kept: in the draft, or held by the back end after a stop whose answer the
  // page could not read.
  unsavedSteps: boolean;
  // Something typed or chosen since the editor opened (see `draftChanged`). Compared whole, so a caller may
  // leave it out where no question would name it.
  changed?: boolean;
  // The page's one busy marker: a start or a stop of a recording under way decides what there is to lose, and
  // while any action is pending (a Test playing among them) no stop can run.
  pendingAction: PendingAction | null;
  // A Save or Delete waits for the store: its answer decides whether the editor closes or shows the refusal.
  storing: boolean;
}

// What the open editor holds, as the page's state tells it. A stop that failed leaves the steps it took with the
// back end, so they count as unsaved until the user lets them go.
export function editorHolding(
  editor: Pick<OpenEditorState, 'unsavedRecording' | 'store'>,
  recording: Pick<RecordingState, 'isRecording' | 'stopFailed'>,
  pendingAction: PendingAction | null,
  changed?: boolean,
): EditorHolding {
  return {
    recording: recording.isRecording,
    unsavedSteps: !!editor.unsavedRecording || !!recording.stopFailed,
    changed,
    pendingAction,
    storing: editor.store.kind === 'storing',
  };
}

// What a question before leaving names: a recording under way only at a quit, which never stops it to ask.
export type ExitLoss = 'recording' | 'steps' | 'changes';

export type ExitStep =
  // Nothing would be lost.
  | { step: 'leave' }
  // This way out does nothing now: Cancel and the close button are disabled, Escape and the backdrop do nothing.
  | { step: 'wait' }
  // The recording is stopped first; `afterStop` then says how leaving goes.
  | { step: 'stop-first' }
  | { step: 'ask'; loses: ExitLoss };

const LEAVE: ExitStep = { step: 'leave' };
const WAIT: ExitStep = { step: 'wait' };

// Recorded steps come first: they cannot be typed again.
function loss({ recording, unsavedSteps, changed = false }: Pick<EditorHolding, 'recording' | 'unsavedSteps' | 'changed'>): ExitStep {
  if (recording) return { step: 'ask', loses: 'recording' };
  if (unsavedSteps) return { step: 'ask', loses: 'steps' };
  if (changed) return { step: 'ask', loses: 'changes' };
  return LEAVE;
}

export function exitStep(exit: EditorExit, holding: EditorHolding): ExitStep {
  // A quit asks whatever is under way: asking stops nothing, and the quit ends any Save or Test anyway.
  if (exit === 'quit') return loss(holding);
  if (holding.storing || holding.pendingAction !== null) return WAIT;
  if (holding.recording) return exit === 'dismiss' ? WAIT : { step: 'stop-first' };
  return loss(holding);
}

// After the stop that leaving asked for: `recordedEvents` is the number of events the stop handed over, which
// land in the draft as steps that no save has kept, or null when the stop failed: the back end then still holds
// what the recording took, which only the user may let go.
export function afterStop(recordedEvents: number | null, holding: Pick<EditorHolding, 'unsavedSteps' | 'changed'>): ExitStep {
  const took = recordedEvents === null || recordedEvents > 0;
  return loss({ recording: false, unsavedSteps: took || holding.unsavedSteps, changed: holding.changed });
}

// The way out that a Save or Delete the store has not answered for long offers: null until the note that it has
// not answered shows, then how leaving goes if the editor stops waiting (the store's answer still counts when it
// comes). Recorded steps that no save has kept are asked about first, since a refusal after the editor has gone
// would lose them.
export function closeWithoutWaitingStep(phase: StorePhase, holding: Omit<EditorHolding, 'storing'>): ExitStep | null {
  if (phase.kind !== 'storing' || !phase.overdue) return null;
  return exitStep('close', { ...holding, storing: false });
}
