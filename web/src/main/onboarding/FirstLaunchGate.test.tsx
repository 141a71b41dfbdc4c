// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { failWith, held, installScriptedBridge, type Answer } from '../test_support/scripted_bridge';
import { FirstLaunchGate } from './FirstLaunchGate';

function renderGate(answers: Record<string, Answer>) {
  const bridge = installScriptedBridge({ check_permissions: () => ({ accessibility: true, input_monitoring: true, screen_recording: true }), ...answers });
  const view = render(<FirstLaunchGate shell={<div data-testid="shell" />} updateModal={<div data-testid="update-modal" />} />);
  return { bridge, view };
}

const onboardingOpen = (view: ReturnType<typeof render>) => view.queryByText('Welcome to Pelliquart', { selector: 'h2' }) !== null;

describe('FirstLaunchGate', () => {
  afterEach(() => {
    cleanup();
    delete (globalThis as Record<string, unknown>).webkit;
  });

  const decisions: { name: string; answer: Answer; onboarding: boolean }[] = [
    { name: 'a first launch shows the onboarding over the shell', answer: () => false, onboarding: true },
    { name: 'a later launch goes straight to the shell', answer: () => true, onboarding: false },
    { name: 'an unreadable flag counts as a first launch', answer: failWith('Failed to open database'), onboarding: true },
  ];
  for (const { name, answer, onboarding } of decisions) {
    it(name, async () => {
      const { view } = renderGate({ get_first_launch_completed: answer });
      await waitFor(() => expect(view.queryByTestId('shell')).not.toBeNull());
      expect(view.queryByTestId('update-modal')).not.toBeNull();
      expect(onboardingOpen(view)).toBe(onboarding);
    });
  }

  it('renders nothing while the flag is being read', async () => {
    const pending = held<boolean>();
    const { view } = renderGate({ get_first_launch_completed: pending.answer });
    await act(async () => {});
    expect(view.container.innerHTML).toBe('');
    pending.release(true);
    await waitFor(() => expect(view.queryByTestId('shell')).not.toBeNull());
  });

  const completions: { name: string; store: Answer }[] = [
    { name: 'stored', store: () => null },
    { name: 'not stored', store: failWith('Failed to save settings') },
  ];
  for (const { name, store } of completions) {
    it(`completing the onboarding closes it when the flag is ${name}`, async () => {
      const { view, bridge } = renderGate({ get_first_launch_completed: () => false, set_first_launch_completed: store });
      await waitFor(() => expect(onboardingOpen(view)).toBe(true));
      // The permission is granted, so Get Started skips to the last step.
      await waitFor(() => expect(bridge.names()).toContain('check_permissions'));
      // Its answer crosses the bridge in several promise steps: a task later it has arrived.
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      fireEvent.click(view.getByText('Get Started'));
      fireEvent.click(await view.findByText('Start Using Pelliquart'));
      await waitFor(() => expect(view.queryByText('Start Using Pelliquart')).toBeNull());
      expect(bridge.calls.filter((call) => call.cmd === 'set_first_launch_completed')).toEqual([
        { cmd: 'set_first_launch_completed', args: { completed: true } },
      ]);
      expect(view.queryByTestId('shell')).not.toBeNull();
    });
  }
});
