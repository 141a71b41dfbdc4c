// The dialog in which a macro is created or changed: name, appearance, active flag and shortcut on the left, the
// recorded steps with record, test, loops, view mode and drag reordering on the right. It edits the manager's
// draft; nothing reaches the library before Save.
import { Braces, Circle, LoaderCircle, Play, Square, X } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { failureText, invoke } from '../../bridge';
import { KeyCaps, STOP_RECORDING_KEYS } from '../components/KeyCaps';
import { Modal, useEscapeLayer } from '../components/Modal';
import { Switch } from '../components/Switch';
import { busyFlags, useShell } from '../shared/shell_context';
import { reorderSteps } from './library';
import { MacroIconGlyph } from '../shared/macro_icons';
import { useMacroLibrary } from './MacroLibraryProvider';
import { colorById, iconById, macroColorPalette, macroIconSet } from './macro_model';
import { logger } from './page_services';
import { LoopPopover } from './LoopPopover';
import { RawJsonDialog } from './RawJsonDialog';
import { closeAfterStop, editorCloseStep } from './editor_close';
import { DiscardRecordingDialog, OverwriteStepsDialog } from './recording_dialogs';
import { ShortcutCaptureInput } from './ShortcutCaptureInput';
import { StepList, type StepDragHandlers } from './StepList';
import type { StepViewMode } from './step_list_model';
import { formatElapsed } from '../shared/time_text';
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

// The shell's slot: shown while the manager has an editor open.
export function MacroEditorDialog() {
  const { manager } = useMacroLibrary();
  if (!manager.macroEditor) return null;
  return <OpenMacroEditor />;
}

function OpenMacroEditor() {
  const { manager, recording } = useMacroLibrary();
  const { pendingAction } = useShell();
  const { busy, recordingBusy, testingBusy } = busyFlags(pendingAction);
  const editor = manager.macroEditor!;
  const { draft } = editor;
  const { recordingState } = recording;
  const isRecording = recordingState.isRecording;
  const steps = draft.groupedEvents;

  const [viewMode, setViewMode] = useState<StepViewMode>('simple');
  const [rawOpen, setRawOpen] = useState(false);
  const [overwriteOpen, setOverwriteOpen] = useState(false);
  const [discardOpen, setDiscardOpen] = useState(false);
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const [hoveredId, setHoveredId] = useState<string | null>(null);
  const [busyButton, setBusyButton] = useState<'save' | 'delete' | null>(null);
  const elapsed = useElapsedSeconds(isRecording);
  const draftId = useRef(draft.id);
  draftId.current = draft.id;

  const color = colorById(draft.colorId);
  const icon = iconById(draft.iconId);

  const validateShortcut = async (shortcut: string) => {
    try {
      const available = await invoke<boolean>('is_shortcut_available', { shortcut, excludeMacroId: draftId.current });
      return available ? null : 'This shortcut is already used by another macro';
    } catch (reason) {
      logger.error('Failed to validate shortcut', { error: failureText(reason) });
      return 'Failed to validate shortcut';
    }
  };

  const drag: StepDragHandlers = {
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
      if (draggedId && draggedId !== id) manager.handleMacroDraftChange({ groupedEvents: reorderSteps(steps, draggedId, id) });
      setDraggedId(null);
    },
    onDragEnd: () => {
      setDraggedId(null);
      setHoveredId(null);
    },
  };

  const onRecordPress = () => {
    if (isRecording) recording.handleToggleRecording();
    else if (steps.length > 0) setOverwriteOpen(true);
    else recording.handleToggleRecording();
  };

  // The button shows its busy text until the store has answered; the editor then closes, or shows the refusal.
  const runBusy = async (which: 'save' | 'delete', operation: () => Promise<void>) => {
    if (busyButton) return;
    setBusyButton(which);
    try {
      await operation();
    } finally {
      setBusyButton(null);
    }
  };
  const footerBusy = busy || busyButton !== null;

  // Cancel and the close button: a recording under way is stopped first (the capture must not go on unseen),
  // and recorded steps that no save has kept are dropped only after the user agrees.
  const requestClose = async () => {
    const unsavedBefore = !!editor.unsavedRecording;
    switch (editorCloseStep({ isRecording, pendingAction, unsavedRecording: unsavedBefore })) {
      case 'wait':
        return;
      case 'close':
        manager.handleMacroEditorClose();
        return;
      case 'ask':
        setDiscardOpen(true);
        return;
      case 'stop-first': {
        const recorded = await recording.handleStopRecording();
        if (closeAfterStop(recorded?.events.length ?? 0, unsavedBefore) === 'ask') setDiscardOpen(true);
        else manager.handleMacroEditorClose();
      }
    }
  };

  useEscapeLayer(manager.isColorPickerOpen, () => manager.setIsColorPickerOpen(false));
  useEscapeLayer(manager.isIconPickerOpen, () => manager.setIsIconPickerOpen(false));
  // A recording in progress, or recorded steps that no save has kept, are never dropped by Escape or a stray click
  // beside the dialog: only Cancel and the close button close it then.
  // Nor while a recording is being started, which would go on with no editor to stop it.
  const dismissible = !isRecording && !editor.unsavedRecording && !recordingBusy;

  const customSeconds = manager.customIntervalSeconds;
  return (
    <Modal
      open
      dismissible={dismissible}
      onClose={manager.handleMacroEditorClose}
      labelledBy="macro-editor-title"
      class="macro-dialog macro-editor"
    >
      <button
        type="button"
        class="icon-button macro-editor__close"
        aria-label="Close"
        title="Close"
        disabled={recordingBusy}
        onClick={() => void requestClose()}
      >
        <X size={16} aria-hidden="true" />
      </button>
      <div class="macro-editor__columns">
        <section class="macro-editor__left">
          <h2 id="macro-editor-title" class="dialog-title">
            {editor.mode === 'add' ? 'Add macro' : 'Edit macro'}
          </h2>
          <p class="macro-dialog__text">Customize the macro name, color, icon, and status.</p>

          <label class="macro-field">
            <span class="macro-field__label">Name</span>
            <input
              type="text"
              class="macro-input"
              placeholder="Macro name"
              value={draft.name}
              onInput={(event) => manager.handleMacroDraftChange({ name: (event.target as HTMLInputElement).value })}
            />
          </label>

          <div class="macro-field">
            <span class="macro-field__label">Appearance</span>
            <div class="macro-pickers">
              <div class="macro-picker">
                <button
                  type="button"
                  class="macro-picker__button"
                  aria-expanded={manager.isColorPickerOpen}
                  onClick={() => {
                    manager.setIsIconPickerOpen(false);
                    manager.setIsColorPickerOpen(!manager.isColorPickerOpen);
                  }}
                >
                  <span class="macro-swatch" style={{ background: color.value }} />
                  {color.label}
                </button>
                {manager.isColorPickerOpen ? (
                  <div class="macro-picker__panel macro-picker__panel--colors">
                    {macroColorPalette.map((entry) => (
                      <button
                        key={entry.id}
                        type="button"
                        class={`macro-swatch macro-swatch--choice${entry.id === draft.colorId ? ' macro-swatch--chosen' : ''}`}
                        style={{ background: entry.value }}
                        aria-label={entry.label}
                        aria-pressed={entry.id === draft.colorId}
                        onClick={() => {
                          manager.handleMacroDraftChange({ colorId: entry.id });
                          manager.setIsColorPickerOpen(false);
                        }}
                      />
                    ))}
                  </div>
                ) : null}
              </div>
              <div class="macro-picker">
                <button
                  type="button"
                  class="macro-picker__button"
                  aria-expanded={manager.isIconPickerOpen}
                  onClick={() => {
                    manager.setIsColorPickerOpen(false);
                    manager.setIsIconPickerOpen(!manager.isIconPickerOpen);
                  }}
                >
                  <MacroIconGlyph iconId={icon.id} size={16} />
                  {icon.label}
                </button>
                {manager.isIconPickerOpen ? (
                  <div class="macro-picker__panel macro-picker__panel--icons">
                    {macroIconSet.map((entry) => (
                      <button
                        key={entry.id}
                        type="button"
                        class={`macro-icon-choice${entry.id === icon.id ? ' macro-icon-choice--chosen' : ''}`}
                        aria-label={entry.label}
                        aria-pressed={entry.id === icon.id}
                        onClick={() => {
                          manager.handleMacroDraftChange({ iconId: entry.id });
                          manager.setIsIconPickerOpen(false);
                        }}
                      >
                        <MacroIconGlyph iconId={entry.id} size={16} />
                      </button>
                    ))}
                  </div>
                ) : null}
              </div>
            </div>
          </div>

          <div class="macro-field macro-field--row">
            <span class="macro-field__label">Active</span>
            <Switch
              checked={draft.active}
              label="Toggle macro activation"
              onChange={(active) => manager.handleMacroDraftChange({ active })}
            />
          </div>

          <div class="macro-field">
            <span class="macro-field__label">Keyboard Shortcut</span>
            <ShortcutCaptureInput
              value={draft.shortcut}
              onChange={(shortcut) => manager.handleMacroDraftChange({ shortcut })}
              disabled={isRecording}
              validate={validateShortcut}
              placeholder="Click to set a global shortcut..."
            />
            <p class="macro-field__hint">Stored with the macro and kept unique among your macros; pressing it does not play the macro.</p>
          </div>

          {/* The store refused the last Save or Delete: the editor stays open on the draft, so nothing is lost. */}
          {editor.storeFailure ? (
            <p class="macro-editor__failure" role="alert">
              {editor.storeFailure}
            </p>
          ) : null}
          <div class="macro-editor__footer">
            {editor.mode === 'edit' ? (
              <button
                type="button"
                class="macro-button macro-button--danger"
                disabled={footerBusy || isRecording}
                onClick={() => void runBusy('delete', () => manager.handleDeleteMacro())}
              >
                {busyButton === 'delete' ? (
                  <>
                    <LoaderCircle size={14} class="spin" aria-hidden="true" /> Deleting...
                  </>
                ) : (
                  'Delete'
                )}
              </button>
            ) : null}
            <span class="loop-section__spacer" />
            <button type="button" class="macro-button macro-button--ghost" disabled={footerBusy} onClick={() => void requestClose()}>
              Cancel
            </button>
            <button
              type="button"
              class="macro-button macro-button--primary"
              disabled={footerBusy || isRecording}
              onClick={() => void runBusy('save', manager.handleSaveMacro)}
            >
              {busyButton === 'save' ? (
                <>
                  <LoaderCircle size={14} class="spin" aria-hidden="true" /> Saving...
                </>
              ) : (
                'Save'
              )}
            </button>
          </div>
        </section>

        <section class="macro-editor__right">
          <div class="macro-editor__steps-header">
            <h3 class="macro-editor__steps-title">{`Recorded Steps (${manager.draftEventCount})`}</h3>
            <div class="macro-editor__tools">
              <button
                type="button"
                class={`macro-button macro-button--small${isRecording ? ' macro-button--danger' : ''}`}
                disabled={busy}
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
                    disabled={busy}
                    onClick={() => void manager.handleTestMacro()}
                  >
                    <Play size={14} aria-hidden="true" /> Test
                  </button>
                )
              ) : null}
              <button
                type="button"
                class="icon-button"
                aria-label="View raw data"
                title="View raw data"
                onClick={() => setRawOpen(true)}
              >
                <Braces size={16} aria-hidden="true" />
              </button>
              {isRecording ? null : (
                <>
                  <LoopPopover onAdd={manager.handleAddLoop} />
                  <button
                    type="button"
                    class="macro-button macro-button--small macro-button--ghost"
                    title={
                      viewMode === 'simple'
                        ? 'Show all steps including mouse movements and scroll'
                        : 'Hide mouse movements and scroll events'
                    }
                    onClick={() => setViewMode(viewMode === 'simple' ? 'detailed' : 'simple')}
                  >
                    {viewMode === 'simple' ? 'Simple' : 'Detailed'}
                  </button>
                </>
              )}
            </div>
          </div>

          {isRecording ? (
            <div class="recording-indicator" role="status">
              <span class="recording-indicator__dot" aria-hidden="true" />
              <span>Recording in progress...</span>
              <span class="recording-indicator__hint">
                Press <KeyCaps keys={STOP_RECORDING_KEYS} /> to stop
              </span>
              <span class="recording-indicator__count">{`${recordingState.eventCount} events · ${formatElapsed(elapsed)}`}</span>
            </div>
          ) : null}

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
              <p class="macro-field__hint">Click "Record Steps" to capture your actions.</p>
            </div>
          )}

          {!isRecording && steps.length > 0 ? (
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
                  onInput={(event) =>
                    recording.setCustomInterval((event.target as HTMLInputElement).value || DEFAULT_CUSTOM_INTERVAL)
                  }
                />
              ) : null}
            </div>
          ) : null}
        </section>
      </div>

      <RawJsonDialog open={rawOpen} onOpenChange={setRawOpen} data={draft} title={draft.name} />
      <DiscardRecordingDialog
        open={discardOpen}
        onKeep={() => setDiscardOpen(false)}
        onDiscard={() => {
          setDiscardOpen(false);
          manager.handleMacroEditorClose();
        }}
      />
      <OverwriteStepsDialog
        open={overwriteOpen}
        onOpenChange={setOverwriteOpen}
        stepCount={steps.length}
        onCancel={() => setOverwriteOpen(false)}
        onConfirm={() => {
          setOverwriteOpen(false);
          recording.handleToggleRecording();
        }}
      />
    </Modal>
  );
}
