// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RunnableMacro } from '../shared/macro_seam';
import type { RunPhase } from '../shared/run_state';
import { HomeView, type HomeViewProps } from './HomeView';

const alpha: RunnableMacro = { id: 'a', label: 'Alpha', accent: '#F061A7', iconId: 'activity', active: true, order: 0, rawEvents: [{}] };

function props(change: Partial<HomeViewProps> = {}): HomeViewProps {
  return {
    runState: 'idle',
    countdownRemaining: null,
    runIterationsCompleted: 0,
    activeRunMacro: null,
    macroCountdown: null,
    macroSequence: [alpha, alpha],
    runDuration: '00:10:00',
    interactionInterval: '00:05:00',
    countdownSeconds: 5,
    randomInteractions: true,
    notificationsEnabled: true,
    onRunDurationChange: vi.fn(),
    onInteractionIntervalChange: vi.fn(),
    onCountdownInput: vi.fn(),
    onRandomInteractionsChange: vi.fn(),
    onNotificationsChange: vi.fn(),
    showMiniPlayer: true,
    onToggleMiniPlayer: vi.fn(),
    busy: false,
    totalRuns: 3,
    successRate: 100,
    onStart: vi.fn(),
    onStop: vi.fn(),
    onPause: vi.fn(),
    onResume: vi.fn(),
    now: () => Date.UTC(2026, 0, 5, 14, 0, 0),
    ...change,
  };
}

const buttons = () =>
  screen.getAllByRole('button').filter((button) => button.getAttribute('role') !== 'switch').map((button) => `${button.textContent!.trim()}${(button as HTMLButtonElement).disabled ? ' (disabled)' : ''}`);

afterEach(cleanup);

describe('HomeView', () => {
  it.each([
    { state: 'idle', busy: false, expected: ['Start Run'] },
    { state: 'completed', busy: true, expected: ['Start Run (disabled)'] },
    { state: 'countdown', busy: true, expected: ['Cancel'] },
    { state: 'running', busy: false, expected: ['Pause', 'Stop'] },
    { state: 'running', busy: true, expected: ['Pause (disabled)', 'Stop'] },
    { state: 'paused', busy: true, expected: ['Resume (disabled)', 'Stop'] },
  ] as { state: RunPhase; busy: boolean; expected: string[] }[])('while $state (busy $busy) offers $expected', ({ state, busy, expected }) => {
    render(<HomeView {...props({ runState: state, busy })} />);
    expect(buttons()).toEqual(expected);
  });

  it('keeps the time fields for idle runs only and reads the countdown field as minutes and seconds', () => {
    const onCountdownInput = vi.fn();
    const { rerender } = render(<HomeView {...props({ onCountdownInput })} />);
    const countdown = document.getElementById('countdown') as HTMLInputElement;
    expect(countdown.value).toBe('00:05');
    countdown.value = '01:30';
    fireEvent.change(countdown);
    expect(onCountdownInput).toHaveBeenCalledWith('90');
    rerender(<HomeView {...props({ runState: 'running' })} />);
    expect((document.getElementById('run-duration') as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByLabelText('Toggle notifications') as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    { sequence: [], duration: '00:10:00', text: 'No macros in sequence' },
    { sequence: [alpha], duration: '00:00:00', text: 'Invalid duration or interval' },
  ])('the sequence grid says "$text"', ({ sequence, duration, text }) => {
    render(<HomeView {...props({ macroSequence: sequence, runDuration: duration })} />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('shows the playing macro name as text', () => {
    render(<HomeView {...props({ runState: 'running', activeRunMacro: { id: 'x', name: '<img src=x onerror=alert(1)>' } })} />);
    expect(screen.getByText('Playing: <img src=x onerror=alert(1)>')).toBeTruthy();
    expect(document.querySelector('img')).toBeNull();
  });
});
