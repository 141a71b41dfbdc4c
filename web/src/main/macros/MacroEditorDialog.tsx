// The dialog in which a macro is created or changed: the macro's details on the left (editor_details), its
// recorded steps on the right (editor_steps). It edits the manager's draft; nothing reaches the library before
// Save, and every way out of it goes through the manager, which asks before recorded steps are lost.
import { X } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { Modal, useEscapeLayer } from '../components/Modal';
import { useShell } from '../shared/shell_context';
import { EditorDetails, EditorFooter } from './editor_details';
import { editorHolding, exitStep } from './editor_exit';
import { EditorSteps } from './editor_steps';
import { useMacroLibrary } from './MacroLibraryProvider';
import { RawJsonDialog } from './RawJsonDialog';
import { DiscardRecordingDialog, OverwriteStepsDialog, QuitWithStepsDialog, RestoreRecordingDialog } from './recording_dialogs';

// The shell's slot: shown while the manager has an editor open; otherwise the offer to restore steps that an
// earlier session left, one waiting draft at a time.
export function MacroEditorDialog() {
  const { manager, unsaved } = useMacroLibrary();
  if (manager.macroEditor) return <OpenMacroEditor />;
  const offer = unsaved.recovered;
  if (!offer) return null;
  return (
    <RestoreRecordingDialog
      name={offer.draft.name}
      stepCount={offer.draft.groupedEvents.length}
      afterQuit={unsaved.afterQuit}
      waitingAfter={unsaved.waitingAfter}
      onRestore={() => unsaved.answerRestore('restore')}
      onDiscard={() => unsaved.answerRestore('discard')}
      onLater={() => unsaved.answerRestore('later')}
    />
  );
}

function OpenMacroEditor() {
  const { manager, recording, quit } = useMacroLibrary();
  const { pendingAction } = useShell();
  const editor = manager.macroEditor!;
  const { draft } = editor;
  const [rawOpen, setRawOpen] = useState(false);
  const [overwriteOpen, setOverwriteOpen] = useState(false);

  useEscapeLayer(manager.isColorPickerOpen, () => manager.setIsColorPickerOpen(false));
  useEscapeLayer(manager.isIconPickerOpen, () => manager.setIsIconPickerOpen(false));
  // Whether anything was typed decides only what a question names, so it is compared at the way out itself.
  const holding = editorHolding(editor, recording.recordingState, pendingAction);
  const dismissible = exitStep('dismiss', holding).step !== 'wait';

  return (
    <Modal open dismissible={dismissible} onClose={manager.handleMacroEditorClose} labelledBy="macro-editor-title" class="macro-dialog macro-editor">
      <button
        type="button"
        class="icon-button macro-editor__close"
        aria-label="Close"
        title="Close"
        disabled={exitStep('close', holding).step === 'wait'}
        onClick={manager.handleMacroEditorClose}
      >
        <X size={16} aria-hidden="true" />
      </button>
      <div class="macro-editor__columns">
        <section class="macro-editor__left">
          <EditorDetails />
          <EditorFooter />
        </section>
        <EditorSteps onRecordOver={() => setOverwriteOpen(true)} onShowRawData={() => setRawOpen(true)} />
      </div>

      <RawJsonDialog open={rawOpen} onOpenChange={setRawOpen} data={draft} title={draft.name} />
      <DiscardRecordingDialog
        open={manager.discardQuestionOpen}
        loses={manager.discardQuestionLoses}
        waitingForSave={manager.discardQuestionWaitingFor === 'save'}
        onKeep={() => manager.answerDiscardQuestion(false)}
        onDiscard={() => manager.answerDiscardQuestion(true)}
      />
      <QuitWithStepsDialog
        guards={quit.quitQuestion}
        onKeep={() => quit.answerQuitQuestion(false)}
        onQuit={() => quit.answerQuitQuestion(true)}
      />
      <OverwriteStepsDialog
        open={overwriteOpen}
        onOpenChange={setOverwriteOpen}
        stepCount={draft.groupedEvents.length}
        onCancel={() => setOverwriteOpen(false)}
        onConfirm={() => {
          setOverwriteOpen(false);
          recording.handleToggleRecording();
        }}
      />
    </Modal>
  );
}
