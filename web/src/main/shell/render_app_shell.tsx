// The main window's shell as the pages' tests mount it.
import { QueryClientProvider } from '@tanstack/preact-query';
import { render } from '@testing-library/preact';
import { StartupProvider } from '../permissions/StartupProvider';
import { createQueryClient } from '../services/query_client';
import { UpdaterProvider } from '../shared/UpdaterProvider';
import { AppShell } from './AppShell';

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
