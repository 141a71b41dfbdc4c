// The open editor's state and the one state machine of its Save and Delete, which wait for the store's answer;
// whether it may be left is `editor_exit`'s rule. Pure: the macro manager carries the steps out.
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

// What the store's answer to a Save or Delete tells once the editor that waited for it has been closed: nothing
// when it kept the change (the library already shows it), else a toast, since no editor is left to show the
// refusal (the change itself has been taken back).
export function answerAfterClosing(action: StoreAction, failure: string | null): { title: string; description: string } | null {
  if (failure === null) return null;
  return { title: failureTitle(action), description: failure };
}
