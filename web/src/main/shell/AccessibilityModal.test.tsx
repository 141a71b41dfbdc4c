// @vitest-environment happy-dom
import { act, cleanup, fireEvent, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AppDiagnostics } from '../../contracts';
import { DIAGNOSTICS_QUERY_KEY } from '../shared/usePermissionActions';
import { engineStatus } from '../test_support/app_answers';
import { renderAppShell } from './render_app_shell';
import { failWith, installScriptedBridge, type Answer } from '../test_support/scripted_bridge';

const status = engineStatus;

const DIAGNOSTICS: AppDiagnostics = {
  bundle_id: 'com.pelliquart.app',
  executable_path: '/opt/pelliquart/bin/pelliquart',
  app_bundle_path: '/opt/pelliquart',
  accessibility_trusted: false,
  is_translocated: false,
};

function renderShell(answers: Record<string, Answer>) {
  const bridge = installScriptedBridge({
    initialize_automation_engine: () => status(false),
    get_app_diagnostics: () => DIAGNOSTICS,
    ...answers,
  });
  return { bridge, ...renderAppShell() };
}

const TITLE = 'Accessibility Permissions Required';

// The shell also loads the macro library, the run statistics and the preferences, shows the mini player and
// listens for events when it mounts; these tests follow the engine.
const LIBRARY_CALLS = new Set([
  'plugin:event|listen',
  'load_app_state',
  'get_run_stats',
  'load_preferences',
  'load_scheduled_runs',
  'plugin:app|version',
  'show_mini_player',
  'hide_mini_player',
]);
const engineCalls = (bridge: { names(): string[] }) => bridge.names().filter((name) => !LIBRARY_CALLS.has(name));

describe('permission help', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    delete (globalThis as Record<string, unknown>).webkit;
  });

  it('starts the engine in order and shows no modal while the permission is granted', async () => {
    const { bridge, view } = renderShell({
      get_automation_status: () => status(true),
      initialize_automation_engine: () => status(true),
    });
    await waitFor(() => expect(engineCalls(bridge).filter((name) => name !== 'get_app_diagnostics')).toHaveLength(3));
    expect(engineCalls(bridge).filter((name) => name !== 'get_app_diagnostics')).toEqual([
      'get_automation_status',
      'initialize_automation_engine',
      'get_automation_status',
    ]);
    expect(view.queryByText(TITLE)).toBeNull();
  });

  const startFailures: { name: string; answers: Record<string, Answer>; calls: string[] }[] = [
    {
      name: 'an unanswered status ends the sequence and opens nothing',
      answers: { get_automation_status: failWith('Command get_automation_status not found') },
      calls: ['get_automation_status'],
    },
    {
      name: 'a failed start-up keeps the first status and checks no more',
      answers: {
        get_automation_status: () => status(false),
        initialize_automation_engine: failWith('Failed to initialize'),
      },
      calls: ['get_automation_status', 'initialize_automation_engine'],
    },
  ];
  for (const testCase of startFailures) {
    it(testCase.name, async () => {
      const { bridge } = renderShell(testCase.answers);
      await waitFor(() => expect(bridge.names()).toContain(testCase.calls.at(-1)));
      await act(async () => {});
      expect(bridge.names().filter((name) => name.includes('automation'))).toEqual(testCase.calls);
    });
  }

  it('stays open on Escape and a click outside, and closes when a check finds the permission', async () => {
    let granted = false;
    const { view } = renderShell({ get_automation_status: () => status(granted) });
    await view.findByText(TITLE);

    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.mouseDown(document.querySelector('.modal-overlay')!);
    await act(async () => {});
    expect(view.queryByText(TITLE)).not.toBeNull();
    // What Linux needs, and no button that opens a settings pane Linux does not have.
    expect(view.container.textContent).toMatch(/XTEST/);
    expect(view.container.textContent).not.toMatch(/System Settings|padlock/);
    expect(view.queryByText('Open Settings')).toBeNull();

    granted = true;
    fireEvent.click(view.getByText('Check Again'));
    await waitFor(() => expect(view.queryByText(TITLE)).toBeNull());
  });

  const diagnosticsCases: {
    name: string;
    answer: Answer;
    box: boolean;
    translocated: boolean;
  }[] = [
    { name: 'a located application shows its box', answer: () => DIAGNOSTICS, box: true, translocated: false },
    {
      name: 'a translocated application shows the warning',
      answer: () => ({ ...DIAGNOSTICS, is_translocated: true }),
      box: true,
      translocated: true,
    },
    { name: 'no location shows no box', answer: () => ({ ...DIAGNOSTICS, app_bundle_path: null }), box: false, translocated: false },
    { name: 'failed diagnostics show no box', answer: failWith('Failed to read executable path: gone'), box: false, translocated: false },
  ];
  for (const testCase of diagnosticsCases) {
    it(testCase.name, async () => {
      const { view, client } = renderShell({ get_automation_status: () => status(false), get_app_diagnostics: testCase.answer });
      await view.findByText(TITLE);
      // The answer settles the query; the query hands it to the page on a timer of its own.
      await waitFor(() => expect(client.getQueryState(DIAGNOSTICS_QUERY_KEY)?.status).not.toBe('pending'));
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      expect(view.queryByText('Show in File Manager') !== null).toBe(testCase.box);
      expect(view.queryByText('Reset Accessibility Entry') !== null).toBe(testCase.box);
      expect(view.queryByText(/If you see multiple Pelliquart entries/) !== null).toBe(testCase.box);
      expect(view.queryByText(/App Translocation detected/) !== null).toBe(testCase.translocated);
    });
  }

  it('shows a path with markup in it as text', async () => {
    const path = '/opt/<img src=x onerror=alert(1)>';
    const { view } = renderShell({
      get_automation_status: () => status(false),
      get_app_diagnostics: () => ({ ...DIAGNOSTICS, app_bundle_path: path }),
    });
    expect((await view.findByText(path)).textContent).toBe(path);
    expect(document.querySelector('img[src="x"]')).toBeNull();
  });

  const rechecks: { button: string; first: string[]; delayMs: number }[] = [
    { button: 'Reset Accessibility Entry', first: ['reset_accessibility_permissions'], delayMs: 800 },
  ];
  for (const { button, first, delayMs } of rechecks) {
    it(`${button} checks again ${delayMs} ms later, even when its calls fail`, async () => {
      vi.useFakeTimers();
      const { view, bridge } = renderShell({ get_automation_status: () => status(false) });
      await vi.waitFor(() => view.getByText(button));
      const before = engineCalls(bridge).length;
      await act(async () => {
        fireEvent.click(view.getByText(button));
        await vi.advanceTimersByTimeAsync(delayMs - 50);
      });
      expect(engineCalls(bridge).slice(before)).toEqual(first);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(100);
      });
      expect(engineCalls(bridge).slice(before + first.length)).toEqual(['get_automation_status', 'get_app_diagnostics']);
    });
  }
});
