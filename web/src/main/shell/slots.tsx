// The main window's always-mounted dialogs and the providers that sit above the shell, by slot. Each slot is
// filled by the component that owns it; a slot not yet filled shows nothing.

export { UpdaterProvider } from '../shared/UpdaterProvider';
export { UpdateAvailableModal } from '../about/UpdateAvailableModal';
export { registerBuiltInCommands } from '../palette/registry';
export { CommandPalette } from '../palette/CommandPalette';
export { PreferencesDialog } from '../preferences/PreferencesDialog';

export { MacroEditorDialog } from '../macros/MacroEditorDialog';

export { ScheduleEditorDialog } from '../schedule/ScheduleEditorDialog';

export { StopShortcutDialog } from '../macros/recording_dialogs';

export { StartRunDialogWithSchedules as StartRunDialog } from './StartRunDialogWithSchedules';

