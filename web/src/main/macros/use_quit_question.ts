// The one owner of the quit question: has the back end ask this page before a quit by the user while an editor
// is open, answers each "quit-requested" by the exit rule, and carries the question until the user answers it
// or the editor it guards has been closed. Its life is `quit_question`'s state machine; this hook only feeds it
// the page's events and sends its answers.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { failureText, invoke, listen, listenAll, on } from '../../bridge';
import type { ExitStep } from './editor_exit';
import { logger } from './page_services';
import { nextQuitQuestion, type QuitAnswer, type QuitQuestionEvent, type QuitQuestionState } from './quit_question';
import { createLatestSender } from './unsaved_recording';

export interface QuitQuestionInputs {
  // An editor is open: a quit may lose what it holds.
  editorOpen: boolean;
  // What a quit would do now, by the exit rule; asked only at a quit and while the question is open, since it
  // compares the draft whole.
  quitStep: () => ExitStep;
  // Change whenever what the editor holds may have changed.
  holdingKeys: unknown[];
}

function answerQuit(answer: QuitAnswer): void {
  invoke('answer_quit_request', { answer }).catch((reason: unknown) =>
    logger.error('Failed to answer the quit request', { error: failureText(reason) }),
  );
}

export function useQuitQuestion({ editorOpen, quitStep, holdingKeys }: QuitQuestionInputs) {
  const [question, setQuestion] = useState<QuitQuestionState>(null);
  // Events follow one another faster than renders: each one goes from the state the last one left.
  const current = useRef<QuitQuestionState>(null);
  const step = useRef(quitStep);
  step.current = quitStep;

  const apply = useCallback((event: QuitQuestionEvent) => {
    const next = nextQuitQuestion(current.current, event);
    current.current = next.state;
    setQuestion(next.state);
    if (next.answer) answerQuit(next.answer);
  }, []);

  // The back end asks this page only when it holds something of the page's, or while the page says so: a
  // plain quit goes ahead at once.
  const asking = useMemo(
    () =>
      createLatestSender<boolean>(
        (ask) => invoke('ask_before_quit', { ask }),
        (reason) => logger.error('Failed to tell the back end to ask before quitting', { error: failureText(reason) }),
        false,
      ),
    [],
  );
  useEffect(() => asking.update(editorOpen), [editorOpen]);

  useEffect(() => {
    const listening = listenAll(
      listen,
      [on('quit-requested', () => apply({ type: 'quit-requested', step: step.current() }))],
      (reason) => logger.error('Failed to register the quit listener', { error: failureText(reason) }),
    );
    return listening.stop;
  }, []);

  useEffect(() => {
    if (current.current !== null) apply({ type: 'holding-changed', step: step.current() });
  }, holdingKeys);

  const wasOpen = useRef(editorOpen);
  useEffect(() => {
    const closed = wasOpen.current && !editorOpen;
    wasOpen.current = editorOpen;
    if (closed) apply({ type: 'editor-closed', step: step.current() });
  }, [editorOpen]);

  const answerQuitQuestion = useCallback((quit: boolean) => apply({ type: 'answered', quit }), []);

  return { quitQuestion: question, answerQuitQuestion };
}

export type QuitQuestionFlow = ReturnType<typeof useQuitQuestion>;
