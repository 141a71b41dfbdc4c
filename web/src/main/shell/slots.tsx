// The main window's always-mounted dialogs and the providers that sit above the shell, by slot. Each slot is
// filled by the component that owns it; a slot not yet filled shows nothing (the preferences slot shows its
// frame, so the sidebar's Settings item already opens and closes something).
import type { ComponentChildren } from 'preact';
import { Modal } from '../components/Modal';
import { uiStore, useUiStore } from '../services/ui_store';

// Above the first-launch gate, below the start-up provider.
export function UpdaterProvider({ children }: { children?: ComponentChildren }) {
  return <>{children}</>;
}

// Rendered by the first-launch gate after the shell.
export function UpdateAvailableModal() {
  return null;
}

// Registered once per page load by the root.
export function registerBuiltInCommands(): void {}

export function CommandPalette() {
  return null;
}

export function PreferencesDialog() {
  const open = useUiStore((state) => state.preferencesOpen);
  return (
    <Modal
      open={open}
      onClose={() => uiStore.setPreferencesOpen(false)}
      labelledBy="preferences-title"
      class="dark-card"
    >
      <h2 id="preferences-title" class="dialog-title">
        Preferences
      </h2>
    </Modal>
  );
}

export { MacroEditorDialog } from '../macros/MacroEditorDialog';

export function ScheduleEditorDialog() {
  return null;
}

export { StopShortcutDialog } from '../macros/recording_dialogs';

export { StartRunDialogSlot as StartRunDialog } from '../runs/StartRunDialogSlot';

