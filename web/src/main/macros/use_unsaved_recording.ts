// Keeps the editor's recorded steps that no save has kept safe from a quit: the back end always holds the latest
// of them, so that a quit that cannot ask puts them aside; a quit by the user is asked about first; and steps
// put aside by an earlier quit are offered once, when the library has loaded.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { failureText, invoke, listen, listenAll, on } from '../../bridge';
import type { OpenEditorState } from './editor_session';
import type { MacroItem } from './macro_model';
import { logger } from './page_services';
import { createLatestSender, recoveredEditor, unsavedRecordingOf, type UnsavedRecordingRecord } from './unsaved_recording';

export interface UnsavedRecordingInputs {
  editor: OpenEditorState | null;
  // The library has loaded: a recovered edit can be matched with its macro.
  ready: boolean;
  macros: readonly MacroItem[];
  openRecovered: (editor: OpenEditorState) => void;
}

type QuitAnswer = 'asking' | 'stay' | 'quit';

function answerQuit(answer: QuitAnswer): void {
  invoke('answer_quit_request', { answer }).catch((reason: unknown) =>
    logger.error('Failed to answer the quit request', { error: failureText(reason) }),
  );
}

function forgetUnsaved(): void {
  invoke('keep_unsaved_recording', { draft: null }).catch((reason: unknown) =>
    logger.error('Failed to forget unsaved recorded steps', { error: failureText(reason) }),
  );
}

export function useUnsavedRecording({ editor, ready, macros, openRecovered }: UnsavedRecordingInputs) {
  const [quitQuestionOpen, setQuitQuestionOpen] = useState(false);
  const [recovered, setRecovered] = useState<OpenEditorState | null>(null);
  const latest = useRef({ editor, macros, openRecovered });
  latest.current = { editor, macros, openRecovered };

  // The back end starts out holding nothing of this page: an editor without unsaved steps sends nothing.
  const sender = useMemo(
    () =>
      createLatestSender<UnsavedRecordingRecord | null>(
        (draft) => invoke('keep_unsaved_recording', { draft }),
        (reason) => logger.error('Failed to keep unsaved recorded steps', { error: failureText(reason) }),
        null,
      ),
    [],
  );
  // Sent again only when what would be restored changes, not on every change of the editor's own state.
  const record = useMemo(() => unsavedRecordingOf(editor), [editor?.unsavedRecording, editor?.mode, editor?.originalId, editor?.draft]);
  useEffect(() => sender.update(record), [record]);

  useEffect(() => {
    const listening = listenAll(
      listen,
      [
        on('quit-requested', () => {
          if (!latest.current.editor?.unsavedRecording) return answerQuit('quit');
          setQuitQuestionOpen(true);
          answerQuit('asking');
        }),
      ],
      (reason) => logger.error('Failed to register the quit listener', { error: failureText(reason) }),
    );
    return listening.stop;
  }, []);

  const answerQuitQuestion = useCallback((quit: boolean) => {
    setQuitQuestionOpen(false);
    answerQuit(quit ? 'quit' : 'stay');
  }, []);

  const taken = useRef(false);
  useEffect(() => {
    if (!ready || taken.current) return;
    taken.current = true;
    invoke('take_unsaved_recording')
      .then((value) => {
        if (value === null || value === undefined) return;
        const reopened = recoveredEditor(value, latest.current.macros);
        if (reopened) setRecovered(reopened);
        else forgetUnsaved();
      })
      .catch((reason: unknown) => logger.error('Failed to read unsaved recorded steps', { error: failureText(reason) }));
  }, [ready]);

  const offer = useRef(recovered);
  offer.current = recovered;
  const answerRestore = useCallback((restore: boolean) => {
    const recoveredEditor = offer.current;
    offer.current = null;
    setRecovered(null);
    if (!recoveredEditor) return;
    if (restore) latest.current.openRecovered(recoveredEditor);
    else forgetUnsaved();
  }, []);

  return { quitQuestionOpen, answerQuitQuestion, recovered, answerRestore };
}

export type UnsavedRecordingFlow = ReturnType<typeof useUnsavedRecording>;
