// The main page's root: the page-wide providers in their fixed order (error boundary, theme, automation
// start-up, update check, first-launch gate) with the shell beneath, and the once-per-load start-up work.
import { useEffect } from 'preact/hooks';
import { invoke } from '../bridge';
import { FirstLaunchGate } from './onboarding/FirstLaunchGate';
import { preferencesQuery } from './shared/preferences_queries';
import { StartupProvider } from './permissions/StartupProvider';
import { AppErrorBoundary } from './root/AppErrorBoundary';
import { CrashProbe } from './root/CrashProbe';
import { frontendLogger } from './services/page_logger';
import { ThemeProvider } from './services/theme';
import { AppShell } from './shell/AppShell';
import { UpdateAvailableModal, UpdaterProvider, registerBuiltInCommands } from './shell/slots';

let firstMountDone = false;

// Once per page load: a retry of the error boundary builds the tree again but must not repeat this.
export function runFirstMountWork(): void {
  if (firstMountDone) return;
  firstMountDone = true;
  frontendLogger.info('Application starting');
  registerBuiltInCommands();
  invoke<number>('cleanup_old_recovery_files').then(
    (removed) => {
      if (removed > 0) frontendLogger.info('Removed old recovery files', { removed });
      else frontendLogger.debug('No old recovery files to remove');
    },
    (error: unknown) => frontendLogger.warn('Failed to clean up old recovery files', { error: String(error) }),
  );
  frontendLogger.info('Build mode', { isDev: import.meta.env.DEV, mode: import.meta.env.MODE });
}

export function AppRoot() {
  useEffect(runFirstMountWork, []);
  return (
    <AppErrorBoundary>
      <ThemeProvider preferencesQuery={preferencesQuery}>
        <StartupProvider>
          <UpdaterProvider>
            <FirstLaunchGate shell={<AppShell />} updateModal={<UpdateAvailableModal />} />
            {__PELLIQUART_TEST_BUILD__ ? <CrashProbe /> : null}
          </UpdaterProvider>
        </StartupProvider>
      </ThemeProvider>
    </AppErrorBoundary>
  );
}
