import { describe, expect, it } from 'vitest';
import type { ExitLoss, ExitStep } from './editor_exit';
import { nextQuitQuestion, type QuitAnswer, type QuitQuestionEvent, type QuitQuestionState } from './quit_question';

// What a quit would ask at that moment, by the exit rule: null when nothing would be lost.
const asks = (loses: ExitLoss | null): ExitStep => (loses === null ? { step: 'leave' } : { step: 'ask', loses });
const quit = (loses: ExitLoss | null): QuitQuestionEvent => ({ type: 'quit-requested', step: asks(loses) });
const holds = (loses: ExitLoss | null): QuitQuestionEvent => ({ type: 'holding-changed', step: asks(loses) });
const closed = (loses: ExitLoss | null = null): QuitQuestionEvent => ({ type: 'editor-closed', step: asks(loses) });
const answered = (press: 'keep' | 'quit'): QuitQuestionEvent => ({ type: 'answered', quit: press === 'quit' });

function run(events: QuitQuestionEvent[]) {
  let state: QuitQuestionState = null;
  const answers: QuitAnswer[] = [];
  for (const event of events) {
    const next = nextQuitQuestion(state, event);
    state = next.state;
    if (next.answer) answers.push(next.answer);
  }
  return { question: state, answers };
}

describe('the quit question', () => {
  // The events in the order the main page sees them. A stop during a recording: its `recording_stopped` and
  // the stop's answer end the recording, and its steps reach the editor a render later, so for a moment a quit
  // would find nothing to ask about.
  it.each<{ name: string; events: QuitQuestionEvent[]; question: QuitQuestionState; answers: QuitAnswer[] }>([
    { name: 'nothing to ask about', events: [quit(null)], question: null, answers: ['quit-keeping'] },
    { name: 'a recording under way', events: [quit('recording')], question: 'recording', answers: ['asking'] },
    {
      name: 'a stop while it is open, steps arriving a render later',
      events: [quit('recording'), holds(null), holds(null), holds('steps')],
      question: 'steps',
      answers: ['asking'],
    },
    { name: 'a stop that took nothing', events: [quit('recording'), holds(null)], question: 'steps', answers: ['asking'] },
    { name: 'a stop whose answer could not be read', events: [quit('recording'), holds('steps')], question: 'steps', answers: ['asking'] },
    {
      name: 'a stop, then Keep steps, then a kept save',
      events: [quit('recording'), holds(null), holds('steps'), answered('keep'), closed()],
      question: null,
      answers: ['asking', 'stay'],
    },
    { name: 'a stop, then Quit', events: [quit('recording'), holds(null), holds('steps'), answered('quit')], question: null, answers: ['asking', 'quit'] },
    { name: 'only a typed name, kept', events: [quit('changes'), answered('keep')], question: null, answers: ['asking', 'stay'] },
    { name: 'a typed name taken back while it is open', events: [quit('changes'), holds(null)], question: 'changes', answers: ['asking'] },
    // A kept save closes the editor: nothing is left to lose, and the quit goes on.
    { name: 'the steps saved while it is open', events: [quit('steps'), closed()], question: null, answers: ['asking', 'quit'] },
    { name: 'the editor left for one that holds steps', events: [quit('changes'), closed('steps')], question: 'steps', answers: ['asking'] },
    { name: 'an answer after it has closed', events: [quit('steps'), answered('quit'), answered('keep'), holds('steps'), closed()], question: null, answers: ['asking', 'quit'] },
    { name: 'asked again after Keep', events: [quit('steps'), answered('keep'), quit('steps')], question: 'steps', answers: ['asking', 'stay', 'asking'] },
  ])('$name', ({ events, question, answers }) => {
    expect(run(events)).toEqual({ question, answers });
  });
});
