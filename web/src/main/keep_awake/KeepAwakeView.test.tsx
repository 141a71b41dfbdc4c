// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { scriptedBridge, type Answer } from '../shared/scripted_bridge.test_support';
import { KeepAwakeView, type KeepAwakeViewServices } from './KeepAwakeView';

const inactive = { active: false, startedAt: null, duration: null, movementsCount: 0, nextMovementSecs: null };

function setup(answers: Record<string, Answer>) {
  const { bridge, calls } = scriptedBridge(answers);
  const toasts: string[] = [];
  const services: KeepAwakeViewServices = {
    invoke: bridge.invoke,
    listen: bridge.listen,
    logError: () => {},
    notify: (title, body, type) => toasts.push(`${type}:${title}|${body}`),
    now: () => Date.parse('2026-01-05T14:01:05Z'),
  };
  render(<KeepAwakeView services={services} />);
  return { bridge, calls, toasts };
}

afterEach(cleanup);

describe('KeepAwakeView', () => {
  it('starts with the request built from the settings, then follows ticks and stops by itself', async () => {
    let active = false;
    const { bridge, calls, toasts } = setup({
      get_keep_awake_status: () => (active ? { ...inactive, active: true, startedAt: '2026-01-05T14:00:00Z' } : inactive),
      start_keep_awake: () => {
        active = true;
        return null;
      },
    });
    await waitFor(() => expect(calls.map((call) => call.cmd)).toEqual(['get_keep_awake_status']));
    const duration = document.getElementById('keep-awake-duration') as HTMLSelectElement;
    duration.value = 'custom';
    fireEvent.change(duration);
    const minutes = (await waitFor(() => document.getElementById('keep-awake-custom-minutes'))) as HTMLInputElement;
    minutes.value = '2000';
    fireEvent.change(minutes);
    const interval = document.getElementById('keep-awake-interval') as HTMLInputElement;
    interval.value = '30';
    fireEvent.input(interval);
    fireEvent.click(screen.getByText('Start Keep Awake'));

    await screen.findByText('1:05');
    expect(calls[1]).toEqual({
      cmd: 'start_keep_awake',
      args: {
        config: {
          duration: { type: 'minutes', value: 1440 },
          useMouseMovement: true,
          useCaffeinate: true,
          movementIntervalSecs: 30,
          movementDistancePx: 3,
        },
      },
    });
    expect(toasts).toEqual(['success:Keep Awake started|Your computer will stay awake.']);
    // Linux keeps the display awake through the screen saver inhibit; the badge names that, not another system's tool.
    expect(screen.getByText('Screen saver inhibited')).toBeTruthy();
    expect(screen.queryByText('Caffeinate')).toBeNull();

    bridge.receive('keep-awake-tick', { active: true, movements: 1 });
    await waitFor(() => expect(screen.getByTestId('keep-awake-movements').textContent).toBe('1'));
    bridge.receive('keep-awake-stopped', {});
    await screen.findByText('Start Keep Awake');
  });

  it('shows the back end refusal in the error toast and stays inactive', async () => {
    const { toasts } = setup({
      get_keep_awake_status: () => inactive,
      start_keep_awake: () => {
        throw 'Keep-awake is already active';
      },
    });
    fireEvent.click(await screen.findByText('Start Keep Awake'));
    await waitFor(() => expect(toasts).toEqual(['error:Keep Awake error|Keep-awake is already active']));
    expect(screen.getByText('Start Keep Awake')).toBeTruthy();
  });
});
