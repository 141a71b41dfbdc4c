// The macro editor's left column: the macro's name, appearance, active flag and shortcut, and the footer with
// Delete, Cancel and Save, which wait for the store's answer.
import { LoaderCircle } from 'lucide-preact';
import { useRef } from 'preact/hooks';
import { failureText, invoke } from '../../bridge';
import { Switch } from '../components/Switch';
import { MacroIconGlyph } from '../shared/macro_icons';
import { busyFlags, useShell } from '../shared/shell_context';
import { useMacroLibrary } from './MacroLibraryProvider';
import { closeWithoutWaitingStep, editorHolding, exitStep } from './editor_exit';
import { colorById, iconById, macroColorPalette, macroIconSet } from './macro_model';
import { logger } from './page_services';
import { ShortcutCaptureInput } from './ShortcutCaptureInput';

export function EditorDetails() {
  const { manager, recording } = useMacroLibrary();
  const editor = manager.macroEditor!;
  const { draft } = editor;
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

  return (
    <>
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
          disabled={recording.recordingState.isRecording}
          validate={validateShortcut}
          placeholder="Click to set a global shortcut..."
        />
        <p class="macro-field__hint">Stored with the macro and kept unique among your macros; pressing it does not play the macro.</p>
      </div>
    </>
  );
}

function BusyLabel({ text }: { text: string }) {
  return (
    <>
      <LoaderCircle size={14} class="spin" aria-hidden="true" /> {text}
    </>
  );
}

// Delete, Cancel and Save. While the store has a Save or Delete to answer, the editor waits with its busy text
// and nothing closes it, until the note that the store has not answered offers to close without waiting; a
// refusal stays shown until the next Save or Delete.
export function EditorFooter() {
  const { manager, recording } = useMacroLibrary();
  const { pendingAction } = useShell();
  const { busy } = busyFlags(pendingAction);
  const editor = manager.macroEditor!;
  const store = editor.store;
  const storing = store.kind === 'storing' ? store.action : null;
  const isRecording = recording.recordingState.isRecording;
  const holding = editorHolding(editor, recording.recordingState, pendingAction);
  const stopWaiting = closeWithoutWaitingStep(store, holding);
  return (
    <>
      {store.kind === 'idle' && store.refusal ? (
        <p class="macro-editor__failure" role="alert">
          {store.refusal}
        </p>
      ) : null}
      {stopWaiting !== null ? (
        <div class="macro-editor__waiting">
          <p role="status">The store has not answered yet. The macro is not saved until it does.</p>
          <button
            type="button"
            class="macro-button macro-button--small"
            title="The store's answer still counts when it comes; a refusal is shown as a notice."
            disabled={stopWaiting?.step === 'wait'}
            onClick={manager.handleCloseWithoutWaiting}
          >
            Close without waiting
          </button>
        </div>
      ) : null}
      <div class="macro-editor__footer">
        {editor.mode === 'edit' ? (
          <button
            type="button"
            class="macro-button macro-button--danger"
            disabled={busy || storing !== null || isRecording}
            onClick={() => void manager.handleDeleteMacro()}
          >
            {storing === 'delete' ? <BusyLabel text="Deleting..." /> : 'Delete'}
          </button>
        ) : null}
        <span class="loop-section__spacer" />
        <button
          type="button"
          class="macro-button macro-button--ghost"
          // The close button and Escape follow the same rule.
          disabled={exitStep('close', holding).step === 'wait'}
          onClick={manager.handleMacroEditorClose}
        >
          Cancel
        </button>
        <button
          type="button"
          class="macro-button macro-button--primary"
          disabled={busy || storing !== null || isRecording}
          onClick={() => void manager.handleSaveMacro()}
        >
          {storing === 'save' ? <BusyLabel text="Saving..." /> : 'Save'}
        </button>
      </div>
    </>
  );
}
