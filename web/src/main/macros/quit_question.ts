// The life of the question a quit by the user asks ("Quit and discard ...?"), as a pure state machine: what it
// names, and what the page answers the back end at each event. Once open it waits for the user, and closes by
// itself only when the editor it guards has been closed (a kept save, or the user leaving it) and nothing else
// is left to ask about: what a render shows for a moment (a stopped recording whose steps have not reached the
// editor yet) can change its words, never answer it.
import type { ExitLoss, ExitStep } from './editor_exit';

// What the page answers the back end: it asks; the user stays; the quit goes on and lets go of what the page
// had the back end hold; or the quit goes on and keeps what the back end holds (steps of an earlier session
// that the user has not answered yet) for the next start.
export type QuitAnswer = 'asking' | 'stay' | 'quit' | 'quit-keeping';

// Null while no question is open, else what it names.
export type QuitQuestionState = ExitLoss | null;

export type QuitQuestionEvent =
  // A quit by the user; `step` is what the exit rule says a quit does now.
  | { type: 'quit-requested'; step: ExitStep }
  // What the editor holds changed; `step` is what a quit would ask now.
  | { type: 'holding-changed'; step: ExitStep }
  // The editor the question guarded was closed; `step` is what a quit would ask now.
  | { type: 'editor-closed'; step: ExitStep }
  | { type: 'answered'; quit: boolean };

export interface QuitQuestionNext {
  state: QuitQuestionState;
  answer: QuitAnswer | null;
}

export function nextQuitQuestion(state: QuitQuestionState, event: QuitQuestionEvent): QuitQuestionNext {
  switch (event.type) {
    case 'quit-requested':
      if (event.step.step === 'ask') return { state: event.step.loses, answer: 'asking' };
      return { state: null, answer: 'quit-keeping' };
    case 'holding-changed':
      if (state === null) return { state, answer: null };
      if (event.step.step === 'ask') return { state: event.step.loses, answer: null };
      // Nothing to name for now: a recording that is no longer under way has become recorded steps, which
      // may still be on their way to the editor.
      return { state: state === 'recording' ? 'steps' : state, answer: null };
    case 'editor-closed':
      if (state === null) return { state, answer: null };
      if (event.step.step === 'ask') return { state: event.step.loses, answer: null };
      return { state: null, answer: 'quit' };
    case 'answered':
      if (state === null) return { state, answer: null };
      return { state: null, answer: event.quit ? 'quit' : 'stay' };
  }
}
