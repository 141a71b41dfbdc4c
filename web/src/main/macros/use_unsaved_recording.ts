// Keeps the editor's recorded steps that no save has kept safe from a quit: the back end always holds (and
// writes) the latest of them, a recording under way among them, so that a quit that cannot ask or a kill keeps
// them (a quit by the user is asked about first, see `use_quit_question`); and steps that an earlier session
// left are offered when the library has loaded, each waiting draft in its turn, until the user answers Restore
// or Discard.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { failureText, invoke } from '../../bridge';
import type { OpenEditorState } from './editor_session';
import type { MacroItem } from './macro_model';
import { logger, notifyLasting, pageIds, pageWasReloaded, warningToast } from './page_services';
import { useUnsavedStepsSafety } from './unsaved_steps_safety';
import {
  createLatestSender,
  readTakenRecording,
  recoveredEditor,
  recoveryOffers,
  unsavedRecordingMessage,
  unsavedRecordingOf,
  type RecoveryOffer,
  type UnsavedRecordingRecord,
} from './unsaved_recording';

export interface UnsavedRecordingInputs {
  editor: OpenEditorState | null;
  // A recording is under way: its steps are unsaved steps of the open editor.
  recording: boolean;
  // How many events the last recording handed over, which land in the open editor's draft.
  recordedEvents: number;
  // The library has loaded: a recovered edit can be matched with its macro.
  ready: boolean;
  macros: readonly MacroItem[];
  openRecovered: (editor: OpenEditorState) => void;
}

// How the user leaves the offer: Restore, Discard, or Escape and the backdrop, which leave the steps for the
// next start.
export type RestoreAnswer = 'restore' | 'discard' | 'later';

function forgetUnsaved(): void {
  invoke('keep_unsaved_recording', { draft: null }).catch((reason: unknown) =>
    logger.error('Failed to forget unsaved recorded steps', { error: failureText(reason) }),
  );
}

// Lets a waiting draft go: the one in the draft's place (null) or a set-aside one, by its name.
function letGo(file: string | null): void {
  if (file === null) return forgetUnsaved();
  invoke('discard_set_aside_recording', { file }).catch((reason: unknown) =>
    logger.error('Failed to discard set-aside recorded steps', { error: failureText(reason), file }),
  );
}

export function unreadableDraftText(path: string): string {
  return `The file was moved to ${path}.`;
}

// The file's name in the recovery folder, which is all the back end takes to show it: never a place.
export function recoveryFileName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

// Told at the start and read perhaps much later, among other notices: it stays until closed, with a way to the
// file.
function tellUnreadable(path: string): void {
  notifyLasting('Steps from an earlier session could not be restored', unreadableDraftText(path), 'warning', {
    label: 'Open folder',
    run: () => {
      invoke('reveal_recovery_file', { file: recoveryFileName(path) }).catch((reason: unknown) => {
        logger.error('Failed to show the recovery folder', { error: failureText(reason) });
        warningToast('The recovery folder could not be opened', failureText(reason));
      });
    },
  });
}

export function useUnsavedRecording({ editor, recording, recordedEvents, ready, macros, openRecovered }: UnsavedRecordingInputs) {
  useUnsavedStepsSafety();
  const [offers, setOffers] = useState<RecoveryOffer[]>([]);
  const [restoring, setRestoring] = useState(false);
  const latest = useRef({ macros, openRecovered });
  latest.current = { macros, openRecovered };

  // The back end starts out holding nothing of this page: an editor without unsaved steps sends nothing.
  const sender = useMemo(
    () =>
      createLatestSender<UnsavedRecordingRecord | null>(
        (record, held) => {
          const message = unsavedRecordingMessage(held, record);
          return message ? invoke(message.command, message.args) : Promise.resolve();
        },
        (reason) => logger.error('Failed to keep unsaved recorded steps', { error: failureText(reason) }),
        null,
      ),
    [],
  );
  // Sent again only when what would be restored changes, not on every change of the editor's own state.
  const record = useMemo(
    () => unsavedRecordingOf(editor, recording),
    [editor?.unsavedRecording, editor?.mode, editor?.originalId, editor?.draft, recording && !!editor],
  );
  // A stop's steps land in the draft a render after the recording ends: the recording is not let go meanwhile.
  const wasRecording = useRef(false);
  useEffect(() => {
    const landing = wasRecording.current && !recording && recordedEvents > 0 && editor !== null;
    wasRecording.current = recording && editor !== null;
    if (!landing) sender.update(record);
  }, [record]);

  const taken = useRef(false);
  useEffect(() => {
    if (!ready || taken.current) return;
    taken.current = true;
    invoke('take_unsaved_recording')
      .then((value) => {
        const { waiting, unreadable } = readTakenRecording(value);
        for (const path of unreadable) tellUnreadable(path);
        const { offers: offered, letGo: empty } = recoveryOffers(waiting, latest.current.macros, pageIds);
        for (const file of empty) letGo(file);
        setOffers(offered);
      })
      .catch((reason: unknown) => logger.error('Failed to read unsaved recorded steps', { error: failureText(reason) }));
  }, [ready]);

  const queue = useRef(offers);
  queue.current = offers;
  const answerRestore = useCallback((answer: RestoreAnswer) => {
    const [offer, ...rest] = queue.current;
    if (!offer) return;
    queue.current = rest;
    setOffers(rest);
    // Restored, the steps are the editor's unsaved steps, which it hands back to keep; left for later, the back
    // end keeps them where they are. Each answer acts on the offered draft alone.
    if (answer === 'discard') letGo(offer.file);
    else if (answer === 'restore' && offer.file === null) latest.current.openRecovered(offer.editor);
    else if (answer === 'restore') {
      // A set-aside draft first takes the draft's place in the back end; the next offer waits for its editor.
      setRestoring(true);
      invoke('restore_set_aside_recording', { file: offer.file })
        .then((record) => {
          const reopened = recoveredEditor(record, latest.current.macros, pageIds);
          if (reopened) latest.current.openRecovered(reopened);
          else forgetUnsaved();
        })
        .catch((reason: unknown) => warningToast('Steps from an earlier session could not be restored', failureText(reason)))
        .finally(() => setRestoring(false));
    }
  }, []);

  // The draft offered now, and how many more wait after it.
  const recovered = restoring ? null : (offers[0]?.editor ?? null);
  const waitingAfter = Math.max(0, offers.length - 1);
  // The first load of a start offers what an earlier run of the application left; a reload, what this one holds.
  const [afterQuit] = useState(() => !pageWasReloaded());
  return { recovered, waitingAfter, answerRestore, afterQuit };
}

export type UnsavedRecordingFlow = ReturnType<typeof useUnsavedRecording>;
