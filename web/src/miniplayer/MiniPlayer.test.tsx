// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { createBridge } from '../bridge';
import { MiniPlayer } from './MiniPlayer';

// A native side that answers commands from a table and records them; events are pushed through `receive`.
function scriptedBridge(answers: Record<string, unknown>) {
  const calls: string[] = [];
  const bridge = createBridge(() => ({
    async postMessage(text: string) {
      const { cmd } = JSON.parse(text) as { cmd: string };
      calls.push(cmd);
      if (!(cmd in answers) && !cmd.startsWith('plugin:event')) throw `Command ${cmd} not found`;
      return JSON.stringify(answers[cmd] ?? null);
    },
  }));
  return { bridge, calls };
}

// The visible strip's texts, and what its live region says.
const strip = (container: Element) => [...container.querySelectorAll('.mini-player__status > span')].map((node) => node.textContent);
const announced = () => [...screen.getByRole('status').children].map((node) => node.textContent);

const idle = { status: 'idle', progress: 0, iterations_completed: 0, total_iterations: 0, countdown_remaining: null, active_macro: null };

afterEach(cleanup);

describe('MiniPlayer', () => {
  it('starts from the run status and follows the run events', async () => {
    const { bridge } = scriptedBridge({
      get_run_status: { ...idle, status: 'paused', iterations_completed: 1, total_iterations: 3, active_macro: { id: 'a', name: '<b>Alpha</b>' } },
    });
    const { container } = render(<MiniPlayer bridge={bridge} />);
    await waitFor(() => expect(strip(container)).toEqual(['Paused: <b>Alpha</b>', '2 of 3']));
    // The state is announced as a status too, its label and progress as two texts.
    expect(announced()).toEqual(['Paused: <b>Alpha</b>', '2 of 3']);

    bridge.receive('run-resumed', {});
    bridge.receive('run-macro-finished', { macroId: 'a', macroName: 'Alpha' });
    bridge.receive('run-progress', { completed: 2, total: 3, progress: 0.66 });
    bridge.receive('run-next-macro-tick', { macroId: 'b', macroName: 'Beta', seconds: 75 });
    await screen.findByText('Interval');
    expect(screen.getByText('Beta').getAttribute('title')).toBe('Beta');
    expect(screen.getByText('01:15')).toBeTruthy();
    expect(screen.getByTitle('Pause')).toBeTruthy();
  });

  it.each([
    { name: 'the play button pauses a running run', running: true, target: () => screen.getByTitle('Pause'), press: 'click', command: 'pause_run' },
    { name: 'the close button switches the strip off', running: false, target: () => screen.getByTitle('Close mini player'), press: 'click', command: 'toggle_mini_player_off' },
    { name: 'a click on the strip shows the main window', running: false, target: () => document.querySelector('.mini-player__label')!, press: 'click', command: 'show_main_window' },
    { name: 'a press on the grip moves the window', running: false, target: () => document.querySelector('.mini-player__grip')!, press: 'mouseDown', command: 'plugin:window|start_dragging' },
  ] as const)('$name, and only that', async ({ running, target, press, command }) => {
    const { bridge, calls } = scriptedBridge({
      get_run_status: running ? { ...idle, status: 'running', total_iterations: 2 } : idle,
      pause_run: idle,
      toggle_mini_player_off: null,
      show_main_window: null,
      'plugin:window|start_dragging': null,
    });
    render(<MiniPlayer bridge={bridge} />);
    await waitFor(() => expect(calls).toContain('get_run_status'));
    if (running) await screen.findByTitle('Pause');
    if (press === 'click') fireEvent.click(target());
    else fireEvent.mouseDown(target(), { button: 0 });
    await waitFor(() => expect(calls.at(-1)).toBe(command));
    expect(calls.filter((name) => !name.startsWith('plugin:event') && name !== 'get_run_status')).toEqual([command]);
  });

  it('keeps the play button disabled while idle', async () => {
    const { bridge } = scriptedBridge({ get_run_status: idle });
    const { container } = render(<MiniPlayer bridge={bridge} />);
    await waitFor(() => expect(strip(container)).toEqual(['Ready']));
    expect((screen.getByTitle('Play') as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows each second of a countdown but announces the countdown once', async () => {
    const { bridge, calls } = scriptedBridge({ get_run_status: idle });
    const { container } = render(<MiniPlayer bridge={bridge} />);
    await waitFor(() => expect(calls).toContain('get_run_status'));
    await act(async () => {});
    const region = screen.getByRole('status');
    const changes: string[] = [];
    new MutationObserver(() => changes.push(region.textContent ?? '')).observe(region, { subtree: true, childList: true, characterData: true });
    for (const seconds of [3, 2, 1]) {
      bridge.receive('run-countdown-tick', { seconds });
      await waitFor(() => expect(strip(container)).toEqual([`Starting in ${seconds}s`]));
    }
    expect(announced()).toEqual(['Starting in 3s']);
    expect(changes).toEqual(['Starting in 3s']);
  });
});
