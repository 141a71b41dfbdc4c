// The open editor's life: the one rule that decides whether the editor may be left (closed, replaced by another
// editor, or its macro deleted) and the one state machine of its Save and Delete, which wait for the store's
// answer. Pure: the macro manager carries the steps out.
import type { PendingAction } from '../shared/run_state';
import type { MacroEditorState } from './library';

export type StoreAction = 'save' | 'delete';

// Idle, with the store's last refusal when there was one; or a Save or Delete waiting for the store, `overdue`
// once it has waited longer than a store normally takes.
export type StorePhase = { kind: 'idle'; refusal?: string } | { kind: 'storing'; action: StoreAction; overdue: boolean };

export type StoreEvent =
  | { type: 'begin'; action: StoreAction }
  | { type: 'overdue' }
  // The store's answer: null when it kept the change, else the failure's text.
  | { type: 'answered'; failure: string | null };

export const STORE_IDLE: StorePhase = { kind: 'idle' };

const failureTitle = (action: StoreAction) => `The macro could not be ${action === 'save' ? 'saved' : 'deleted'}`;

// The next phase, or 'closed' when the store kept the change and the editor's work is done. A second Save or
// Delete while one waits changes nothing, so a double click stores once.
export function nextStorePhase(phase: StorePhase, event: StoreEvent): StorePhase | 'closed' {
  switch (event.type) {
    case 'begin':
      return phase.kind === 'storing' ? phase : { kind: 'storing', action: event.action, overdue: false };
    case 'overdue':
      return phase.kind === 'storing' ? { ...phase, overdue: true } : phase;
    case 'answered':
      if (phase.kind !== 'storing') return phase;
      if (event.failure === null) return 'closed';
      return { kind: 'idle', refusal: `${failureTitle(phase.action)}: ${event.failure}` };
  }
}

export interface OpenEditorState extends MacroEditorState {
  // The draft holds steps recorded since the editor opened that no save has kept.
  unsavedRecording?: boolean;
  store: StorePhase;
}

export type LeaveStep = 'leave' | 'ask' | 'stop-first' | 'wait';

export interface LeaveState {
  isRecording: boolean;
  // The page's one busy marker: a start or a stop of a recording under way decides what there is to lose, and
  // while any action is pending no stop can run.
  pendingAction: PendingAction | null;
  unsavedRecording: boolean;
  // A Save or Delete waits for the store: its answer decides whether the editor closes or shows the refusal.
  storing: boolean;
}

// Whether the editor may be left now. Every way out goes through here: Cancel, the close button, Escape and a
// click beside it, opening another editor, and deleting a macro while the editor is open.
// While any action is pending (a Test playing among them) the editor waits for it: Cancel, the close button and
// Escape alike.
export function editorLeaveStep({ isRecording, pendingAction, unsavedRecording, storing }: LeaveState): LeaveStep {
  if (storing || pendingAction !== null) return 'wait';
  if (isRecording) return 'stop-first';
  return unsavedRecording ? 'ask' : 'leave';
}

// After the stop that leaving asked for: `recordedEvents` is the number of events the stop answered (0 when it
// failed), which land in the draft as steps that no save has kept.
export function leaveAfterStop(recordedEvents: number, unsavedBefore: boolean): 'ask' | 'leave' {
  return recordedEvents > 0 || unsavedBefore ? 'ask' : 'leave';
}

// The way out that a Save or Delete the store has not answered for long offers: null until the note that it has
// not answered shows, then how leaving goes if the editor stops waiting (the store's answer still counts when it
// comes, see `answerAfterClosing`). Recorded steps that no save has kept are asked about first, since a refusal
// after the editor has gone would lose them.
export function closeWithoutWaitingStep(phase: StorePhase, state: Omit<LeaveState, 'storing'>): LeaveStep | null {
  if (phase.kind !== 'storing' || !phase.overdue) return null;
  return editorLeaveStep({ ...state, storing: false });
}

// What the store's answer to a Save or Delete tells once the editor that waited for it has been closed: nothing
// when it kept the change (the library already shows it), else a toast, since no editor is left to show the
// refusal (the change itself has been taken back).
export function answerAfterClosing(action: StoreAction, failure: string | null): { title: string; description: string } | null {
  if (failure === null) return null;
  return { title: failureTitle(action), description: failure };
}

// Escape and a click beside the editor leave it only where nothing can be lost and nothing waits: never while
// recording or with unsaved recorded steps (only Cancel and the close button, which ask, close it then).
export function editorDismissible(state: LeaveState): boolean {
  return !state.unsavedRecording && editorLeaveStep(state) === 'leave';
}
