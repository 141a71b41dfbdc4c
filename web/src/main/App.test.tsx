// @vitest-environment happy-dom
import { QueryClientProvider } from '@tanstack/preact-query';
import { cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { AppRoot } from './App';
import { createQueryClient } from './services/query_client';
import { uiStore } from './services/ui_store';
import { VIEWS } from './shell/views';
import { engineStatus } from './test_support/app_answers';
import { held, installScriptedBridge } from './test_support/scripted_bridge';

const granted = engineStatus(true);

describe('AppRoot', () => {
  afterEach(() => {
    cleanup();
    delete (globalThis as Record<string, unknown>).webkit;
  });

  it('starts the engine and its once-per-load work while the first-launch check is pending, and keeps page state over a retry', async () => {
    const firstLaunch = held<boolean>();
    const bridge = installScriptedBridge({
      get_first_launch_completed: firstLaunch.answer,
      get_automation_status: () => granted,
      initialize_automation_engine: () => granted,
      get_app_diagnostics: () => null,
      cleanup_old_recovery_files: () => 2,
      save_emergency_data: () => null,
    });
    const view = render(
      <QueryClientProvider client={createQueryClient()}>
        <AppRoot />
      </QueryClientProvider>,
    );

    // The gate holds the shell back; the providers above it are already at work.
    await waitFor(() => expect(bridge.names()).toContain('initialize_automation_engine'));
    expect(bridge.names()).toContain('cleanup_old_recovery_files');
    expect(document.querySelector('.pelliquart-shell')).toBeNull();
    expect(bridge.logs().map((log) => log.message)).toEqual(
      expect.arrayContaining(['Application starting', 'Build mode']),
    );

    firstLaunch.release(true);
    await waitFor(() => expect(document.querySelector('.pelliquart-shell')).not.toBeNull());

    // A view that fails while rendering: the crash screen, then Try Again builds everything below anew.
    const original = VIEWS.macros.component;
    let failing = true;
    VIEWS.macros.component = () => {
      if (failing) throw new Error('macros view failed');
      return null;
    };
    try {
      uiStore.setSidebarExpanded(false);
      const statusChecksBefore = bridge.names().filter((name) => name === 'get_automation_status').length;
      fireEvent.click(document.querySelector('.sidebar-nav-item[data-nav="macros"]')!);
      await view.findByText('Something went wrong');
      failing = false;
      fireEvent.click(view.getByText('Try Again'));
      await waitFor(() => expect(document.querySelector('.pelliquart-main')?.getAttribute('data-view')).toBe('home'));

      const names = bridge.names();
      expect(names.filter((name) => name === 'get_automation_status').length).toBeGreaterThan(statusChecksBefore);
      expect(names.filter((name) => name === 'get_first_launch_completed')).toHaveLength(2);
      expect(names.filter((name) => name === 'cleanup_old_recovery_files')).toHaveLength(1);
      expect(names.filter((name) => name === 'save_emergency_data')).toHaveLength(1);
      expect(document.querySelector('.collapsible-sidebar--collapsed')).not.toBeNull();
    } finally {
      VIEWS.macros.component = original;
      uiStore.setSidebarExpanded(true);
    }
  });
});
