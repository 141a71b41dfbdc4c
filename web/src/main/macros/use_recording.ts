// The recording flow of the main page: start and stop through the back end, the recording events, the stop key
// (Control+Escape, Shift allowed) while recording, and the stop-shortcut decision.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { failureText, invoke, listen, listenAll, on } from '../../bridge';
import type { AutomationResult, AutomationStatus, RecordingProgressPayload, RecordingStopData } from '../../contracts';
import type { PendingAction } from '../shared/shell_context';
import { usePendingMarker } from './use_pending_marker';
import { blockingAlert, logger, showNativeNotification } from './page_services';
import {
  endsWithStopShortcut,
  failureWithReason,
  IDLE_RECORDING,
  recordingFromStopAnswer,
  recordingFromStoppedEvent,
  reduceRecording,
  stopSummary,
  withoutStopShortcut,
  type RecordedData,
  type RecordingAction,
  type RecordingState,
} from './recording';

export type TimingMode = 'recorded' | 'custom';
export const DEFAULT_CUSTOM_INTERVAL = '00:00:01';

export interface RecordingInputs {
  pendingAction: PendingAction | null;
  setPendingAction: (action: PendingAction | null) => void;
  checkStatus: () => Promise<unknown>;
  // The macro being edited takes the shortened lists when the stop shortcut's steps are removed.
  onShortcutStepsRemoved?: (recorded: RecordedData) => void;
  // An editor records: a stop that fails leaves what the recording took with the back end, kept with the
  // editor's draft for the next start.
  editorRecords?: () => boolean;
}

// What a failed stop tells when an editor recorded: the back end keeps the recording every few seconds, and
// the page goes on having it kept until the editor is saved or discarded.
const KEPT_AFTER_FAILED_STOP =
  'The recording as last kept (every three seconds) is offered at the next start, unless this macro is saved or discarded first.';

function permissionRelated(error: string): boolean {
  const lower = error.toLowerCase();
  return lower.includes('accessibility') || lower.includes('permission');
}

export function isStopKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>): boolean {
  return event.key === 'Escape' && event.ctrlKey && !event.metaKey && !event.altKey;
}

export function useRecording({ pendingAction, setPendingAction, checkStatus, onShortcutStepsRemoved, editorRecords }: RecordingInputs) {
  const [recordingState, setRecordingState] = useState<RecordingState>(IDLE_RECORDING);
  const [timingMode, setTimingMode] = useState<TimingMode>('recorded');
  const [customInterval, setCustomInterval] = useState(DEFAULT_CUSTOM_INTERVAL);
  const [showConfirmShortcutDialog, setShowConfirmShortcutDialog] = useState(false);

  const { busy, mark, clear } = usePendingMarker(pendingAction, setPendingAction);
  const stateRef = useRef(recordingState);
  stateRef.current = recordingState;
  // The one writer of the recording state: every answer, event and editor change is an action of the reducer.
  const dispatchRecording = useCallback((action: RecordingAction) => {
    stateRef.current = reduceRecording(stateRef.current, action);
    setRecordingState((state) => reduceRecording(state, action));
  }, []);
  const removed = useRef(onShortcutStepsRemoved);
  removed.current = onShortcutStepsRemoved;
  const statusCheck = useRef(checkStatus);
  statusCheck.current = checkStatus;
  const records = useRef(editorRecords);
  records.current = editorRecords;
  const stopFailureText = (reason: string | null | undefined) => {
    const text = failureWithReason('Failed to stop recording: ', reason);
    return records.current?.() ? `${text}\n\n${KEPT_AFTER_FAILED_STOP}` : text;
  };

  const resetTiming = () => {
    setTimingMode('recorded');
    setCustomInterval(DEFAULT_CUSTOM_INTERVAL);
  };

  const takeStart = () => {
    dispatchRecording({ type: 'started' });
    resetTiming();
    setShowConfirmShortcutDialog(false);
  };

  // Who waits for the stop-shortcut question to be answered (a leave path asks its own question only after).
  const shortcutWaiters = useRef<(() => void)[]>([]);
  useEffect(() => {
    if (showConfirmShortcutDialog) return;
    const waiting = shortcutWaiters.current.splice(0);
    for (const resume of waiting) resume();
  }, [showConfirmShortcutDialog]);
  const showingShortcutQuestion = useRef(showConfirmShortcutDialog);
  showingShortcutQuestion.current = showConfirmShortcutDialog;
  const whenShortcutQuestionAnswered = useCallback(
    () => new Promise<void>((resume) => (showingShortcutQuestion.current ? shortcutWaiters.current.push(resume) : resume())),
    [],
  );

  const takeRecording = (recorded: RecordedData) => {
    dispatchRecording({ type: 'stopped', recorded });
    if (endsWithStopShortcut(recorded.groups)) {
      // Marked at once: a leave path that stopped this recording waits for the answer before it asks its own.
      showingShortcutQuestion.current = true;
      setShowConfirmShortcutDialog(true);
    }
    else if (recorded.events.length > 0) resetTiming();
  };

  const handleStartRecording = useCallback(async () => {
    if (busy()) return;
    mark('record-start');
    try {
      const result = await invoke<AutomationResult>('start_recording');
      console.log('[RECORD-DEBUG] start_recording invoke result:', JSON.stringify(result));
      if (result?.success) {
        dispatchRecording({ type: 'started' });
        resetTiming();
        showNativeNotification(
          'Pelliquart Recording Started',
          'Click and type to record your macro. Click "Stop Recording" when done.',
        );
      } else {
        const error = result?.error ?? '';
        if (permissionRelated(error)) await statusCheck.current();
        blockingAlert(failureWithReason('Failed to start recording: ', error));
      }
    } catch (reason) {
      const text = failureText(reason);
      logger.error('Failed to start recording', { error: text });
      await statusCheck.current();
      blockingAlert(`Failed to start recording: ${text}`);
    } finally {
      clear('record-start');
    }
  }, []);

  // Answers the recording that the stop handed over, or null when it failed or did not run.
  const handleStopRecording = useCallback(async (): Promise<RecordedData | null> => {
    if (busy()) return null;
    mark('record-stop');
    try {
      const result = await invoke<AutomationResult<RecordingStopData>>('stop_recording');
      console.log('[RECORD-DEBUG] stop_recording invoke result:', JSON.stringify(stopSummary(result, true)));
      const recorded = recordingFromStopAnswer(result);
      if (recorded) {
        takeRecording(recorded);
        showNativeNotification(
          'Pelliquart Recording Stopped',
          `Recorded ${recorded.eventCount} events. You can now test your macro!`,
        );
        return recorded;
      }
      dispatchRecording({ type: 'stop-failed' });
      blockingAlert(stopFailureText(result?.error));
      return null;
    } catch (reason) {
      const text = failureText(reason);
      logger.error('Failed to stop recording', { error: text });
      dispatchRecording({ type: 'stop-failed' });
      blockingAlert(stopFailureText(text));
      return null;
    } finally {
      clear('record-stop');
    }
  }, []);

  const stopRef = useRef(handleStopRecording);
  stopRef.current = handleStopRecording;

  const handleToggleRecording = useCallback(() => {
    if (busy()) return;
    if (stateRef.current.isRecording) void handleStopRecording();
    else void handleStartRecording();
  }, [handleStartRecording, handleStopRecording]);

  const handleShortcutDecision = useCallback((keep: boolean) => {
    setShowConfirmShortcutDialog(false);
    if (keep) return;
    const trimmed = withoutStopShortcut(stateRef.current);
    dispatchRecording({ type: 'stop-shortcut-removed', recorded: trimmed });
    removed.current?.(trimmed);
  }, []);

  useEffect(() => {
    const listening = listenAll(
      listen,
      [
        on<AutomationResult>('recording_started', ({ payload }) => {
          console.log('[RECORD-DEBUG] recording_started event:', JSON.stringify(payload));
          if (!payload?.success) return;
          // After a stop this may be the late word of the recording that just ended, or a new one started from the
          // tray: only the back end's own state tells them apart.
          if (!stateRef.current.isRecording && stateRef.current.stopSeen) {
            invoke<AutomationStatus>('get_automation_status').then(
              (status) => {
                if (status?.recording && !stateRef.current.isRecording) takeStart();
              },
              (reason) => logger.warn('Failed to confirm a started recording', { error: failureText(reason) }),
            );
            return;
          }
          takeStart();
        }),
        on<AutomationResult<RecordingStopData>>('recording_stopped', ({ payload }) => {
          console.log('[RECORD-DEBUG] recording_stopped event:', JSON.stringify(stopSummary(payload, false)));
          if (!payload?.success) {
            dispatchRecording({ type: 'stop-failed' });
            if (payload?.error) logger.error('Recording stopped with error', { error: payload.error });
            return;
          }
          takeRecording(recordingFromStoppedEvent(payload));
        }),
        // The stop key pressed in another application ended the capture: the stop runs as from Stop Recording.
        on('recording_stop_requested', () => {
          console.log('[RECORD-DEBUG] recording_stop_requested event');
          if (stateRef.current.isRecording) void stopRef.current();
        }),
        // The back end counts the running recording about once a second.
        on<RecordingProgressPayload>('recording-progress', ({ payload }) => {
          if (typeof payload?.eventCount !== 'number') return;
          dispatchRecording({ type: 'progress', eventCount: payload.eventCount });
        }),
      ],
      (reason) => logger.error('Failed to register recording listeners', { error: failureText(reason) }),
    );
    return listening.stop;
  }, []);

  // While recording, the stop key anywhere in the window stops it: Control+Escape, Shift allowed; Super (the
  // Meta key here) is another key.
  useEffect(() => {
    if (!recordingState.isRecording) return;
    const onKey = (event: KeyboardEvent) => {
      if (!isStopKey(event)) return;
      event.preventDefault();
      event.stopPropagation();
      void handleStopRecording();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [recordingState.isRecording, handleStopRecording]);

  return {
    recordingState,
    dispatchRecording,
    timingMode,
    setTimingMode,
    customInterval,
    setCustomInterval,
    showConfirmShortcutDialog,
    setShowConfirmShortcutDialog,
    handleStartRecording,
    handleStopRecording,
    handleToggleRecording,
    handleShortcutDecision,
    whenShortcutQuestionAnswered,
  };
}

export type Recording = ReturnType<typeof useRecording>;
