// The main window's shell as the pages' tests mount it, and the answers most of them start from.
import { QueryClientProvider } from '@tanstack/preact-query';
import { render } from '@testing-library/preact';
import type { AutomationStatus } from '../../contracts';
import { StartupProvider } from '../permissions/StartupProvider';
import { createQueryClient } from '../services/query_client';
import { UpdaterProvider } from '../shared/UpdaterProvider';
import { AppShell } from '../shell/AppShell';

// A ready engine, with the input permission granted or not.
export function engineStatus(accessibility: boolean): AutomationStatus {
  return {
    state: 'ready',
    recording: false,
    playback: false,
    accessibility_enabled: accessibility,
    ready: true,
    last_error: null,
    recorded_event_count: 0,
  };
}

export const runSettings = {
  runDuration: '07:00:00',
  interactionInterval: '00:30:00',
  randomInteractions: false,
  notificationsEnabled: true,
  countdownSecs: 5,
  lastRunTimestamp: 1,
  nextRunTimestamp: 2,
};

// The shell under its providers, with no update check during the test.
export function renderAppShell() {
  const client = createQueryClient();
  const view = render(
    <QueryClientProvider client={client}>
      <StartupProvider>
        <UpdaterProvider autoCheckDelayMs={3_600_000}>
          <AppShell />
        </UpdaterProvider>
      </StartupProvider>
    </QueryClientProvider>,
  );
  return { view, client };
}
