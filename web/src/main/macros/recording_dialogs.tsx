// The confirmations of the recording flow: keep or remove the stop shortcut's step, overwrite the draft's steps
// with a new recording, discard recorded steps that no save has kept when the editor closes or the application
// quits (or changes typed into the draft), and restore the steps that an earlier quit put aside.
import { Check, TriangleAlert, X } from 'lucide-preact';
import { Modal } from '../components/Modal';
import { useMacroLibrary } from './MacroLibraryProvider';

// The shell's slot: open at the end of a recording that ended with the stop shortcut.
export function StopShortcutDialog() {
  const { recording } = useMacroLibrary();
  return (
    <Modal
      open={recording.showConfirmShortcutDialog}
      onClose={() => recording.setShowConfirmShortcutDialog(false)}
      labelledBy="stop-shortcut-title"
      describedBy="stop-shortcut-text"
      class="macro-dialog macro-dialog--small"
    >
      <h2 id="stop-shortcut-title" class="dialog-title">
        Stop shortcut detected
      </h2>
      <p id="stop-shortcut-text" class="macro-dialog__text">
        We noticed you used the stop shortcut to end the recording. Do you want to keep these keystrokes in your macro
        or remove them?
      </p>
      <div class="macro-dialog__actions">
        <button type="button" class="macro-button" onClick={() => recording.handleShortcutDecision(true)}>
          <Check size={16} aria-hidden="true" /> Keep shortcut steps
        </button>
        <button
          type="button"
          class="macro-button macro-button--danger"
          onClick={() => recording.handleShortcutDecision(false)}
        >
          <X size={16} aria-hidden="true" /> Remove from macro
        </button>
      </div>
    </Modal>
  );
}

export interface OverwriteStepsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  stepCount: number;
  onConfirm: () => void;
  onCancel: () => void;
}

export function OverwriteStepsDialog({ open, onOpenChange, stepCount, onConfirm, onCancel }: OverwriteStepsDialogProps) {
  return (
    <Modal
      open={open}
      onClose={() => onOpenChange(false)}
      labelledBy="overwrite-steps-title"
      describedBy="overwrite-steps-text"
      class="macro-dialog macro-dialog--small"
    >
      <h2 id="overwrite-steps-title" class="dialog-title macro-dialog__warning">
        <TriangleAlert size={18} aria-hidden="true" /> Overwrite existing steps?
      </h2>
      <p id="overwrite-steps-text" class="macro-dialog__text">
        {`This macro has ${stepCount} recorded step${stepCount === 1 ? '' : 's'}. Starting a new recording will replace all existing steps.`}
      </p>
      <div class="macro-dialog__actions">
        <button type="button" class="macro-button macro-button--ghost" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" class="macro-button macro-button--primary" onClick={onConfirm}>
          Start Recording
        </button>
      </div>
    </Modal>
  );
}

interface KeepOrLoseStepsProps {
  open: boolean;
  id: string;
  title: string;
  text: string;
  keepLabel?: string;
  loseLabel: string;
  onKeep: () => void;
  onLose: () => void;
}

// Dismissing it keeps the steps: only the losing button loses them. Its text is what a screen reader reads
// with its title.
function KeepOrLoseStepsDialog({ open, id, title, text, keepLabel = 'Keep steps', loseLabel, onKeep, onLose }: KeepOrLoseStepsProps) {
  return (
    <Modal open={open} onClose={onKeep} labelledBy={id} describedBy={`${id}-text`} class="macro-dialog macro-dialog--small">
      <h2 id={id} class="dialog-title macro-dialog__warning">
        <TriangleAlert size={18} aria-hidden="true" /> {title}
      </h2>
      <p id={`${id}-text`} class="macro-dialog__text">
        {text}
      </p>
      <div class="macro-dialog__actions">
        <button type="button" class="macro-button macro-button--primary" onClick={onKeep}>
          {keepLabel}
        </button>
        <button type="button" class="macro-button macro-button--danger" onClick={onLose}>
          {loseLabel}
        </button>
      </div>
    </Modal>
  );
}

export interface DiscardRecordingDialogProps {
  open: boolean;
  // What leaving would lose: recorded steps, or only changes typed into the draft.
  loses?: 'steps' | 'changes';
  // Closing stops waiting for a Save the store has not answered: the steps are lost only if it refuses it.
  waitingForSave?: boolean;
  onKeep: () => void;
  onDiscard: () => void;
}

export function DiscardRecordingDialog({ open, loses = 'steps', waitingForSave = false, onKeep, onDiscard }: DiscardRecordingDialogProps) {
  if (loses === 'changes')
    return (
      <KeepOrLoseStepsDialog
        open={open}
        id="discard-changes-title"
        title="Discard changes?"
        text="The changes you made to this macro are not saved yet. Closing the editor discards them."
        keepLabel="Keep editing"
        loseLabel="Discard"
        onKeep={onKeep}
        onLose={onDiscard}
      />
    );
  return (
    <KeepOrLoseStepsDialog
      open={open}
      id="discard-recording-title"
      title="Discard recorded steps?"
      text={
        waitingForSave
          ? 'The steps you recorded are kept only if the store keeps the save it has not answered yet. If it refuses it once the editor has closed, they are lost.'
          : 'The steps you recorded are not saved yet. Closing the editor discards them.'
      }
      loseLabel="Discard"
      onKeep={onKeep}
      onLose={onDiscard}
    />
  );
}

export interface QuitWithStepsDialogProps {
  // What the quit would lose: a recording under way, recorded steps that no save has kept, or changes typed into
  // the draft; null: closed.
  guards: 'recording' | 'steps' | 'changes' | null;
  onKeep: () => void;
  onQuit: () => void;
}

// Keeping the steps keeps the application too: only "Quit" goes on.
export function QuitWithStepsDialog({ guards, onKeep, onQuit }: QuitWithStepsDialogProps) {
  if (guards === 'recording')
    return (
      <KeepOrLoseStepsDialog
        open
        id="quit-with-steps-title"
        title="Quit and discard the recording?"
        text="A recording is under way and its steps are not saved yet. Quitting discards them."
        keepLabel="Keep recording"
        loseLabel="Quit"
        onKeep={onKeep}
        onLose={onQuit}
      />
    );
  if (guards === 'changes')
    return (
      <KeepOrLoseStepsDialog
        open
        id="quit-with-steps-title"
        title="Quit and discard changes?"
        text="The changes you made to this macro are not saved yet. Quitting discards them."
        keepLabel="Keep editing"
        loseLabel="Quit"
        onKeep={onKeep}
        onLose={onQuit}
      />
    );
  return (
    <KeepOrLoseStepsDialog
      open={guards !== null}
      id="quit-with-steps-title"
      title="Quit and discard recorded steps?"
      text="The steps you recorded are not saved yet. Quitting discards them."
      loseLabel="Quit"
      onKeep={onKeep}
      onLose={onQuit}
    />
  );
}

export interface RestoreRecordingDialogProps {
  name: string | null;
  stepCount: number;
  // The steps were left by an earlier run of the application, not by this page before a reload.
  afterQuit: boolean;
  // How many more drafts are offered after this one.
  waitingAfter: number;
  onRestore: () => void;
  onDiscard: () => void;
  onLater: () => void;
}

export function restoreOfferText(name: string, stepCount: number, afterQuit: boolean): string {
  const steps = `${stepCount} recorded step${stepCount === 1 ? '' : 's'}`;
  return afterQuit ? `"${name}" has ${steps} that were not saved when Pelliquart quit.` : `"${name}" has ${steps} that are not saved yet.`;
}

// Offered at the start for each draft that waits, until the user answers Restore or Discard. "Not now" (and
// Escape, the backdrop) restores nothing and deletes nothing: the steps are offered again at the next start.
// Restore comes first, where Tab lands; Discard, the one answer that loses the steps, comes last.
export function RestoreRecordingDialog({ name, stepCount, afterQuit, waitingAfter, onRestore, onDiscard, onLater }: RestoreRecordingDialogProps) {
  return (
    <Modal
      open={name !== null}
      onClose={onLater}
      labelledBy="restore-recording-title"
      describedBy={waitingAfter > 0 ? 'restore-recording-text restore-recording-more' : 'restore-recording-text'}
      class="macro-dialog macro-dialog--small"
    >
      <h2 id="restore-recording-title" class="dialog-title">
        Restore unsaved recording?
      </h2>
      <p id="restore-recording-text" class="macro-dialog__text">
        {restoreOfferText(name ?? '', stepCount, afterQuit)}
      </p>
      {waitingAfter > 0 && (
        <p id="restore-recording-more" class="macro-dialog__text">
          {`${waitingAfter} more unsaved recording${waitingAfter === 1 ? ' is' : 's are'} offered after this one.`}
        </p>
      )}
      <div class="macro-dialog__actions">
        <button type="button" class="macro-button macro-button--primary" onClick={onRestore}>
          Restore
        </button>
        <button type="button" class="macro-button macro-button--ghost" onClick={onLater}>
          Not now
        </button>
        <button type="button" class="macro-button macro-button--danger" onClick={onDiscard}>
          Discard
        </button>
      </div>
    </Modal>
  );
}
