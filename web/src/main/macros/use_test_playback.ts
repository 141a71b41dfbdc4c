// A macro played once as a test through the back end, and the note its outcome leaves: the back end's answer
// and its count of played events come in either order, and a stop may be asked before the playback has begun.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { failureText, invoke, listen, listenAll, on } from '../../bridge';
import { flattenGroups, FlattenLimitError } from './flatten';
import type { MacroDraft } from './library';
import type { MacroItem } from './macro_model';
import { errorToast, logger } from './page_services';
import { notPlayedSummary, testEndText, withFinished, type TestEnd, type TestOutcome } from './playback_result';
import { anyNotPlayed, NONE_NOT_PLAYED } from '../shared/not_played';
import { MINOR_STEP_TYPES } from './steps';
import type { usePendingMarker } from './use_pending_marker';
import { sanitizeEvents } from './validate';

// The last Test's outcome, kept for its macro until the next Test.
export interface LastTest {
  macroId: string;
  text: string;
  // Whether some of its inputs did not play: the note then reads as a warning.
  notPlayed: boolean;
  // When it ended (ms since the epoch): two Tests with the same outcome are told apart by it.
  at: number;
  // A Test of the editor's draft: it tells of the stored macro only once a save has kept that draft, and goes
  // with the draft otherwise (the draft of a stored macro has the macro's id).
  ofDraft: boolean;
  // The steps it played, as the draft held them: a draft whose steps changed since has no Test of them.
  steps: readonly unknown[];
}

export interface TestPlaybackInputs {
  pending: ReturnType<typeof usePendingMarker>;
  isRecording: () => boolean;
  // The open editor's draft, which a Test without a macro plays.
  openDraft: () => MacroDraft | undefined;
  // The id of the open editor's draft: a draft's Test outcome leaves with the draft.
  openDraftId: string | undefined;
}

async function cancelTestPlayback(): Promise<void> {
  try {
    await invoke('cancel_playback');
    logger.debug('[test-macro] Playback cancelled');
  } catch (reason) {
    logger.error('Failed to cancel test playback', { error: failureText(reason) });
  }
}

export function useTestPlayback(inputs: TestPlaybackInputs) {
  const live = useRef(inputs);
  live.current = inputs;
  const { busy, mark, clear } = inputs.pending;
  const [lastTest, setLastTest] = useState<LastTest | null>(null);
  // The Test under way or the last one, whose answer and count come in either order.
  const testEnd = useRef<(TestEnd & { macroId: string; ofDraft: boolean; at: number; steps: readonly unknown[] }) | null>(null);
  // Where the Test's playback stands: a stop asked before it began would be dropped by its start, so it is
  // asked again once the playback says it has begun.
  const testPlayback = useRef<'idle' | 'asked' | 'playing' | 'stop-asked'>('idle');
  // A count told after the answer only refreshes the note still shown for that Test: a note since dropped (its
  // draft left, or recorded over) stays dropped.
  const showTestEnd = useCallback((refresh: boolean) => {
    const end = testEnd.current;
    const text = end ? testEndText(end) : null;
    if (!end?.outcome || text === null) return;
    const outcome = end.outcome;
    const note: LastTest = {
      macroId: end.macroId,
      text,
      notPlayed: ('answer' in outcome && notPlayedSummary(outcome.answer) !== null) || anyNotPlayed(end.finished?.notPlayed ?? NONE_NOT_PLAYED),
      at: end.at,
      ofDraft: end.ofDraft,
      steps: end.steps,
    };
    setLastTest((shown) => (!refresh || (shown?.at === note.at && shown.macroId === note.macroId) ? note : shown));
  }, []);

  // A draft's Test outcome leaves with the draft: when the editor closes unsaved or opens on another draft.
  const { openDraftId } = inputs;
  useEffect(() => {
    setLastTest((test) => (test?.ofDraft && test.macroId !== openDraftId ? null : test));
  }, [openDraftId]);

  // The steps a Test of the draft played are gone from it (recorded over), and so is what it said about them.
  const dropDraftTest = useCallback(() => setLastTest((test) => (test?.ofDraft ? null : test)), []);

  // The kept draft is the stored macro now, and its Test's outcome with it, when the steps kept are the ones it
  // played; a Test of steps changed since tells of nothing stored.
  const draftStored = useCallback(
    (draftId: string, steps: readonly unknown[]) =>
      setLastTest((test) => {
        if (!test?.ofDraft || test.macroId !== draftId) return test;
        return test.steps === steps ? { ...test, ofDraft: false } : null;
      }),
    [],
  );

  useEffect(() => {
    const listening = listenAll(
      listen,
      [
        on('playback_started', () => {
          const stopAsked = testPlayback.current === 'stop-asked';
          testPlayback.current = 'playing';
          if (stopAsked) void cancelTestPlayback();
        }),
        on('playback_finished', ({ payload }) => {
          const end = testEnd.current;
          if (!end) return;
          const told = withFinished(end, payload);
          if (told === end) return;
          testEnd.current = { ...end, ...told };
          showTestEnd(true);
        }),
      ],
      (reason) => logger.error('Failed to register test playback listeners', { error: failureText(reason) }),
    );
    return listening.stop;
  }, []);

  const handleTestMacro = useCallback(async (macro?: MacroItem) => {
    const target = macro ?? live.current.openDraft();
    const steps = target?.groupedEvents;
    // A test while recording would be refused by playback: it is not offered then.
    if (busy() || live.current.isRecording() || !target || !steps || steps.length === 0) return;
    mark('test-macro');
    testEnd.current = null;
    testPlayback.current = 'asked';
    const settle = (outcome: TestOutcome) => {
      const end = testEnd.current ?? { macroId: target.id, ofDraft: !macro, total: -1, finished: null, steps };
      testEnd.current = { ...end, outcome, at: Date.now() };
      showTestEnd(false);
    };
    try {
      const flattened = flattenGroups(steps, { excludeTypes: MINOR_STEP_TYPES });
      const events = sanitizeEvents(flattened);
      logger.debug('[test-macro] Playback pipeline', {
        steps: steps.length,
        flattened: flattened.length,
        sanitized: events.length,
        first: events[0],
        last: events[events.length - 1],
        types: events.slice(0, 10).map((event) => event.type),
      });
      testEnd.current = { macroId: target.id, ofDraft: !macro, total: events.length, outcome: null, at: 0, finished: null, steps };
      const answer = await invoke('play_macro', { events });
      settle({ answer });
    } catch (reason) {
      const failure = reason instanceof Error ? reason.message : failureText(reason);
      if (reason instanceof FlattenLimitError) errorToast('Macro is too long to play', reason.message);
      logger.error('Failed to test macro', { error: failure });
      settle({ failure });
    } finally {
      testPlayback.current = 'idle';
      clear('test-macro');
    }
  }, []);

  const handleStopTestMacro = useCallback(async () => {
    if (testPlayback.current === 'asked') testPlayback.current = 'stop-asked';
    await cancelTestPlayback();
    clear('test-macro');
  }, []);

  return { lastTest, handleTestMacro, handleStopTestMacro, dropDraftTest, draftStored };
}
