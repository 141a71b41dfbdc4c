// The open editor's life: the one rule that decides whether the editor may be left (closed, replaced by another
// editor, or its macro deleted) and the one state machine of its Save and Delete, which wait for the store's
// answer. Pure: the macro manager carries the steps out.
import type { PendingAction } from '../shared/run_state';
import type { MacroDraft, MacroEditorState } from './library';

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
  // The draft as the editor opened with it: anything typed or chosen since is lost by leaving.
  opened?: MacroDraft;
  store: StorePhase;
}

// Something typed or chosen in the editor since it opened (a name, loops, the shortcut, the appearance) that
// leaving would lose. Compared whole only when asked, at a way out.
export function draftChanged(editor: Pick<OpenEditorState, 'draft' | 'opened'>): boolean {
  if (!editor.opened || editor.draft === editor.opened) return false;
  return JSON.stringify(editor.draft) !== JSON.stringify(editor.opened);
}

export type LeaveStep = 'leave' | 'ask' | 'stop-first' | 'wait';

export interface LeaveState {
  isRecording: boolean;
  // The page's one busy marker: a start or a stop of a recording under way decides what there is to lose, and
  // while any action is pending no stop can run.
  pendingAction: PendingAction | null;
  unsavedRecording: boolean;
  // Something typed or chosen since the editor opened (see `draftChanged`).
  changed?: boolean;
  // A Save or Delete waits for the store: its answer decides whether the editor closes or shows the refusal.
  storing: boolean;
}

// What the question before leaving names: recorded steps that no save has kept come first.
export type LeaveLoss = 'steps' | 'changes';

export function leaveLoss(state: Pick<LeaveState, 'unsavedRecording'>): LeaveLoss {
  return state.unsavedRecording ? 'steps' : 'changes';
}

// Whether the editor may be left now. Every way out goes through here: Cancel, the close button, Escape and a
// click beside it, opening another editor, and deleting a macro while the editor is open.
// While any action is pending (a Test playing among them) the editor waits for it: Cancel, the close button and
// Escape alike.
export function editorLeaveStep({ isRecording, pendingAction, unsavedRecording, changed = false, storing }: LeaveState): LeaveStep {
  if (storing || pendingAction !== null) return 'wait';
  if (isRecording) return 'stop-first';
  return unsavedRecording || changed ? 'ask' : 'leave';
}

// After the stop that leaving asked for: `recordedEvents` is the number of events the stop answered (0 when it
// failed), which land in the draft as steps that no save has kept; the question then names what would be lost.
export function leaveAfterStop(recordedEvents: number, unsavedBefore: boolean, changed = false): LeaveLoss | 'leave' {
  if (recordedEvents > 0 || unsavedBefore) return 'steps';
  return changed ? 'changes' : 'leave';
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

// Escape and a click beside the editor take the way out that Cancel takes, except while recording or while
// something waits, when they do nothing: they close a draft that nothing has changed and ask before anything
// would be lost.
export function editorDismissible(state: LeaveState): boolean {
  const step = editorLeaveStep(state);
  return step === 'leave' || step === 'ask';
}
