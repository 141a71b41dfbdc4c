// The main window's frame: the sidebar, the content column with one view, and every dialog of the window.
// It owns the shown view and the single busy marker, and wires the page's state functions together.
import { useMemo, useState } from 'preact/hooks';
import { MacroLibraryProvider } from '../macros/MacroLibraryProvider';
import { AccessibilityModal } from '../permissions/AccessibilityModal';
import { useStartup } from '../permissions/StartupProvider';
import { usePermissionActions } from '../shared/usePermissionActions';
import { PageBackground } from './PageBackground';
import { RunLibraryProvider } from './RunLibraryProvider';
import { useTheme } from '../services/theme';
import { ToastList } from '../services/toasts';
import { ShellContext, type PendingAction, type ShellState, type ViewId } from '../shared/shell_context';
import { SidebarNav } from './SidebarNav';
import {
  CommandPalette,
  MacroEditorDialog,
  PreferencesDialog,
  ScheduleEditorDialog,
  StartRunDialog,
  StopShortcutDialog,
} from './slots';
import { VIEWS } from './views';

export function AppShell() {
  const { theme } = useTheme();
  const { needsPermissions, checkStatus } = useStartup();
  const [activePage, setActivePage] = useState<ViewId>('home');
  const [pendingAction, setPendingAction] = useState<PendingAction | null>(null);
  const permissionActions = usePermissionActions({ needsPermissions, checkStatus });

  const shell = useMemo<ShellState>(
    () => ({ activePage, navigate: setActivePage, pendingAction, setPendingAction, needsPermissions, checkStatus }),
    [activePage, pendingAction, needsPermissions, checkStatus],
  );
  const View = VIEWS[activePage].component;

  return (
    <ShellContext.Provider value={shell}>
      <MacroLibraryProvider>
        <RunLibraryProvider>
          <div class="pelliquart-shell">
            <PageBackground />
            <SidebarNav activePage={activePage} onNavigate={setActivePage} />
            <div class="pelliquart-content">
              <div class="pelliquart-scroll-region">
                <div class="pelliquart-body">
                  <main class="pelliquart-main" data-view={activePage}>
                    <View />
                  </main>
                </div>
              </div>
            </div>
          </div>
          <AccessibilityModal needsPermissions={needsPermissions} {...permissionActions} />
          <CommandPalette />
          <PreferencesDialog />
          <ToastList theme={theme} />
          <MacroEditorDialog />
          <ScheduleEditorDialog />
          <StopShortcutDialog />
          <StartRunDialog />
        </RunLibraryProvider>
      </MacroLibraryProvider>
    </ShellContext.Provider>
  );
}
