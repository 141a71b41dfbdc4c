// The macro editor's right column: record and test, the recording indicator, the last Test's outcome, the step
// list with its drag reordering, and the timing section.
import { Braces, Circle, LoaderCircle, Play, Square } from 'lucide-preact';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { KeyCaps, STOP_RECORDING_KEYS } from '../components/KeyCaps';
import { useRunUnderWay } from '../shared/RunContext';
import { busyFlags, useShell } from '../shared/shell_context';
import { formatElapsed } from '../shared/time_text';
import { LastTestNote } from './LastTestNote';
import { reorderSteps } from './library';
import { LoopPopover } from './LoopPopover';
import { useMacroLibrary } from './MacroLibraryProvider';
import type { MacroStep } from './macro_model';
import { StepList, type StepDragHandlers } from './StepList';
import type { StepViewMode } from './step_list_model';
import { DEFAULT_CUSTOM_INTERVAL } from './use_recording';

// Seconds since the recording started, ticking once a second while it runs.
function useElapsedSeconds(recording: boolean): number {
  const [elapsed, setElapsed] = useState(0);
  useEffect(() => {
    if (!recording) {
      setElapsed(0);
      return;
    }
    const started = Date.now();
    const timer = setInterval(() => setElapsed(Math.floor((Date.now() - started) / 1000)), 1000);
    return () => clearInterval(timer);
  }, [recording]);
  return elapsed;
}

// What the editor's live region says about recording: that it started and that it ended with its count (or that
// its stop failed, which took no events), once each; never the count and the clock that tick while it runs.
export function recordingAnnouncement(isRecording: boolean, wasRecording: boolean, eventCount: number, stopFailed = false): string | null {
  if (isRecording && !wasRecording) return 'Recording started';
  if (!isRecording && wasRecording && stopFailed) return 'Failed to stop recording';
  if (!isRecording && wasRecording) return `Recording stopped: ${eventCount} event${eventCount === 1 ? '' : 's'} recorded`;
  return null;
}

function useRecordingAnnouncement(isRecording: boolean, eventCount: number, stopFailed: boolean): string {
  const [text, setText] = useState('');
  const was = useRef(isRecording);
  useEffect(() => {
    const next = recordingAnnouncement(isRecording, was.current, eventCount, stopFailed);
    was.current = isRecording;
    if (next !== null) setText(next);
  }, [isRecording]);
  return text;
}

// The same handlers until the drag's state, the steps or `onReorder` change, so the step list is not rendered
// again for a change elsewhere in the editor.
function useStepDrag(steps: MacroStep[], onReorder: (steps: MacroStep[]) => void): StepDragHandlers {
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const [hoveredId, setHoveredId] = useState<string | null>(null);
  return useMemo<StepDragHandlers>(
    () => ({
      draggedId,
      hoveredId,
      onDragStart: (id, event) => {
        setDraggedId(id);
        event.dataTransfer?.setData('text/plain', id);
        if (event.dataTransfer) event.dataTransfer.effectAllowed = 'move';
      },
      onDragOver: (id, event) => {
        event.preventDefault();
        if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
        setHoveredId(id);
      },
      onDragLeave: () => setHoveredId(null),
      onDrop: (id, event) => {
        event.preventDefault();
        setHoveredId(null);
        if (draggedId && draggedId !== id) onReorder(reorderSteps(steps, draggedId, id));
        setDraggedId(null);
      },
      onDragEnd: () => {
        setDraggedId(null);
        setHoveredId(null);
      },
    }),
    [draggedId, hoveredId, steps, onReorder],
  );
}

function RecordingIndicator({ eventCount }: { eventCount: number }) {
  const elapsed = useElapsedSeconds(true);
  return (
    <div class="recording-indicator">
      <span class="recording-indicator__dot" aria-hidden="true" />
      <span>Recording in progress...</span>
      <span class="recording-indicator__hint">
        Press <KeyCaps keys={STOP_RECORDING_KEYS} /> to stop
      </span>
      <span class="recording-indicator__count">{`${eventCount} events · ${formatElapsed(elapsed)}`}</span>
    </div>
  );
}

function TimingSection({ customSeconds }: { customSeconds: number }) {
  const { recording } = useMacroLibrary();
  return (
    <div class="timing-section">
      <p class="macro-field__label">Timing between steps</p>
      <div class="timing-section__options">
        <button
          type="button"
          class={`timing-option${recording.timingMode === 'recorded' ? ' timing-option--chosen' : ''}`}
          aria-pressed={recording.timingMode === 'recorded'}
          onClick={() => recording.setTimingMode('recorded')}
        >
          <span>Keep recorded</span>
          <span class="macro-field__hint">Use original pauses</span>
        </button>
        <button
          type="button"
          class={`timing-option${recording.timingMode === 'custom' ? ' timing-option--chosen' : ''}`}
          aria-pressed={recording.timingMode === 'custom'}
          onClick={() => recording.setTimingMode('custom')}
        >
          <span>Fixed interval</span>
          <span class="macro-field__hint">{customSeconds <= 0 ? 'Back-to-back' : `Every ${customSeconds}s`}</span>
        </button>
      </div>
      {recording.timingMode === 'custom' ? (
        <input
          type="time"
          step={1}
          class="macro-input macro-input--small"
          value={recording.customInterval}
          onInput={(event) => recording.setCustomInterval((event.target as HTMLInputElement).value || DEFAULT_CUSTOM_INTERVAL)}
        />
      ) : null}
    </div>
  );
}

export interface EditorStepsProps {
  onRecordOver: () => void;
  onShowRawData: () => void;
}

export function EditorSteps({ onRecordOver, onShowRawData }: EditorStepsProps) {
  const { manager, recording } = useMacroLibrary();
  const { pendingAction } = useShell();
  const { busy, recordingBusy, testingBusy } = busyFlags(pendingAction);
  const { draft, opened } = manager.macroEditor!;
  const steps = draft.groupedEvents;
  const { isRecording, eventCount } = recording.recordingState;
  // The back end refuses a recording during a run (its playback would be recorded): not offered meanwhile.
  const runUnderWay = useRunUnderWay();
  const [viewMode, setViewMode] = useState<StepViewMode>('simple');
  const { handleMacroDraftChange } = manager;
  const reorder = useCallback((groupedEvents: MacroStep[]) => handleMacroDraftChange({ groupedEvents }), [handleMacroDraftChange]);
  const drag = useStepDrag(steps, reorder);
  const announcement = useRecordingAnnouncement(isRecording, eventCount, !!recording.recordingState.stopFailed);
  // The stored macro's last Test tells of its stored steps: steps recorded or changed since have no Test yet.
  const stepsAsStored = !opened || draft.groupedEvents === opened.groupedEvents;
  // A Test of the draft tells of the steps it played: once they have changed, it tells of nothing shown.
  const testOfThese = manager.lastTest?.ofDraft ? manager.lastTest.steps === draft.groupedEvents : stepsAsStored;
  const lastTest = manager.lastTest?.macroId === draft.id && testOfThese ? manager.lastTest : null;

  const onRecordPress = () => {
    if (!isRecording && steps.length > 0) onRecordOver();
    else recording.handleToggleRecording();
  };

  return (
    <section class="macro-editor__right">
      <div class="macro-editor__steps-header">
        {/* A recording replaces the draft's steps, and the list shows none until it stops: the count agrees. */}
        <h3 class="macro-editor__steps-title">{`Recorded Steps (${isRecording ? 0 : manager.draftEventCount})`}</h3>
        <div class="macro-editor__tools">
          <button
            type="button"
            class={`macro-button macro-button--small${isRecording ? ' macro-button--danger' : ''}`}
            disabled={busy || (runUnderWay && !isRecording)}
            onClick={onRecordPress}
          >
            {recordingBusy ? (
              <LoaderCircle size={14} class="spin" aria-hidden="true" />
            ) : isRecording ? (
              <Square size={14} aria-hidden="true" />
            ) : (
              <Circle size={14} aria-hidden="true" />
            )}
            {recordingBusy
              ? pendingAction === 'record-stop'
                ? 'Stopping...'
                : 'Starting...'
              : isRecording
                ? 'Stop Recording'
                : 'Record Steps'}
          </button>
          {steps.length > 0 ? (
            testingBusy ? (
              <button type="button" class="macro-button macro-button--small macro-button--stop" onClick={() => void manager.handleStopTestMacro()}>
                <Square size={14} fill="currentColor" aria-hidden="true" /> Stop
              </button>
            ) : (
              <button
                type="button"
                class="macro-button macro-button--small"
                disabled={busy || isRecording}
                onClick={() => void manager.handleTestMacro()}
              >
                <Play size={14} aria-hidden="true" /> Test
              </button>
            )
          ) : null}
          <button type="button" class="icon-button" aria-label="View raw data" title="View raw data" onClick={onShowRawData}>
            <Braces size={16} aria-hidden="true" />
          </button>
          {isRecording ? null : (
            <>
              <LoopPopover onAdd={manager.handleAddLoop} />
              <button
                type="button"
                class="macro-button macro-button--small macro-button--ghost"
                title={viewMode === 'simple' ? 'Show all steps including mouse movements and scroll' : 'Hide mouse movements and scroll events'}
                onClick={() => setViewMode(viewMode === 'simple' ? 'detailed' : 'simple')}
              >
                {viewMode === 'simple' ? 'Simple' : 'Detailed'}
              </button>
            </>
          )}
        </div>
      </div>

      <p class="visually-hidden macro-editor__announcement" role="status">
        {announcement}
      </p>
      {isRecording ? <RecordingIndicator eventCount={eventCount} /> : null}
      {lastTest ? <LastTestNote lastTest={lastTest} baseClass="macro-editor__last-test" /> : null}

      {!isRecording && steps.length > 0 ? (
        <StepList
          steps={steps}
          viewMode={viewMode}
          onDeleteStep={manager.handleDeleteStep}
          onMoveStep={manager.handleMoveStep}
          onUpdatePixelWait={manager.handleUpdatePixelWait}
          onDeleteLoop={manager.handleDeleteLoop}
          onRenameLoop={manager.handleRenameLoop}
          drag={drag}
        />
      ) : (
        <div class="macro-editor__empty">
          <p>No steps recorded yet.</p>
          {/* While a recording runs the button reads Stop Recording: the hint would point at nothing. */}
          {isRecording ? null : <p class="macro-field__hint">Click "Record Steps" to capture your actions.</p>}
        </div>
      )}

      {!isRecording && steps.length > 0 ? <TimingSection customSeconds={manager.customIntervalSeconds} /> : null}
    </section>
  );
}
