// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RunnableMacro } from '../shared/macro_seam';
import type { RunPhase } from '../shared/run_state';
import { formatClockTime } from '../shared/time_text';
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

function commitField(label: string, text: string) {
  const field = screen.getByLabelText(label) as HTMLInputElement;
  fireEvent.input(field, { target: { value: text } });
  fireEvent.change(field);
}

function clickSwitch(label: string) {
  fireEvent.click(screen.getByLabelText(label));
}

describe('HomeView', () => {
  // The finished run's inputs that did not play, each kind as what it is, until the next run starts.
  it.each<{ state: RunPhase; notPlayed?: HomeViewProps['notPlayed']; line: string | null }>([
    { state: 'completed', notPlayed: { clicks: 1, drags: 0, keys: 5, scrolls: 0 }, line: 'Last run: 1 click and 5 keys did not play' },
    { state: 'idle', notPlayed: { clicks: 0, drags: 1, keys: 0, scrolls: 2 }, line: 'Last run: 1 drag and 2 scrolls did not play' },
    { state: 'completed', notPlayed: { clicks: 0, drags: 0, keys: 0, scrolls: 0 }, line: null },
    { state: 'completed', line: null },
    { state: 'running', notPlayed: { clicks: 1, drags: 0, keys: 5, scrolls: 0 }, line: null },
  ])('while $state with $notPlayed shows $line', ({ state, notPlayed, line }) => {
    render(<HomeView {...props({ runState: state, notPlayed })} />);
    expect(document.querySelector('.home-view__not-played')?.textContent ?? null).toBe(line);
  });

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

  // The reason the field gives for a refusal, through the description it is tied to; null while none.
  const refusal = (field: HTMLElement) => {
    const described = field.getAttribute('aria-describedby');
    return described === null ? null : document.getElementById(described)!.textContent;
  };

  it.each(['abc', '99:99:99', '00:75:00'])('refuses %j in the run duration: error state, nothing committed, Escape restores', (text) => {
    const onRunDurationChange = vi.fn();
    render(<HomeView {...props({ onRunDurationChange })} />);
    const field = screen.getByLabelText('Run duration') as HTMLInputElement;
    fireEvent.input(field, { target: { value: text } });
    fireEvent.change(field);
    expect(onRunDurationChange).not.toHaveBeenCalled();
    expect(field.getAttribute('aria-invalid')).toBe('true');
    expect(refusal(field)).toBe('Enter a time as HH:MM:SS');
    expect(field.value).toBe(text);
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(field.value).toBe('00:10:00');
    expect(field.getAttribute('aria-invalid')).toBeNull();
    expect(refusal(field)).toBeNull();
  });

  it('keeps a refused text marked while it is edited, until it reads as a time', () => {
    const onCountdownInput = vi.fn();
    render(<HomeView {...props({ onCountdownInput })} />);
    const field = screen.getByLabelText('Countdown') as HTMLInputElement;
    const steps = [
      // Typing before any refusal is no error yet, even half-typed.
      { type: '1', commit: false, refused: null },
      { type: '12:99', commit: true, refused: 'Enter minutes and seconds, at most 10:00' },
      { type: '12:9', commit: false, refused: 'Enter minutes and seconds, at most 10:00' },
      { type: '2:9', commit: false, refused: null },
      // Corrected once: the next refusal waits for the next commit again.
      { type: '2:90', commit: false, refused: null },
      { type: '2:30', commit: true, refused: null },
    ];
    for (const { type, commit, refused } of steps) {
      fireEvent.input(field, { target: { value: type } });
      if (commit) fireEvent.change(field);
      expect({ type, invalid: field.getAttribute('aria-invalid'), refused: refusal(field) }).toEqual({
        type,
        invalid: refused === null ? null : 'true',
        refused,
      });
    }
    expect(onCountdownInput).toHaveBeenCalledExactlyOnceWith('150');
  });

  it('drops a refused text when a run disables the field, showing the stored value the run uses', () => {
    const view = props();
    const { rerender } = render(<HomeView {...view} />);
    const field = screen.getByLabelText('Interaction interval') as HTMLInputElement;
    fireEvent.input(field, { target: { value: '7' } });
    fireEvent.change(field);
    expect(field.getAttribute('aria-invalid')).toBe('true');
    rerender(<HomeView {...view} runState="running" />);
    expect(field.value).toBe('00:05:00');
    expect(field.getAttribute('aria-invalid')).toBeNull();
    expect(refusal(field)).toBeNull();
  });

  it('commits a valid time padded, and a countdown over ten minutes is refused', () => {
    const onRunDurationChange = vi.fn();
    const onCountdownInput = vi.fn();
    render(<HomeView {...props({ onRunDurationChange, onCountdownInput })} />);
    const duration = screen.getByLabelText('Run duration') as HTMLInputElement;
    fireEvent.input(duration, { target: { value: '1:2:3' } });
    fireEvent.change(duration);
    expect(onRunDurationChange).toHaveBeenCalledWith('01:02:03');
    expect(duration.getAttribute('aria-invalid')).toBeNull();
    const countdown = screen.getByLabelText('Countdown') as HTMLInputElement;
    fireEvent.input(countdown, { target: { value: '11:00' } });
    fireEvent.change(countdown);
    expect(onCountdownInput).not.toHaveBeenCalled();
    expect(countdown.getAttribute('aria-invalid')).toBe('true');
  });

  // The page hands new handlers with each of its renders while the settings stay the same: a setting changed (or a
  // run started) after such a render must reach the handler of that render, not one the view kept from an earlier one.
  const settingControls: { name: string; handler: keyof HomeViewProps; use(): void; expected: unknown[] }[] = [
    { name: 'run duration', handler: 'onRunDurationChange', use: () => commitField('Run duration', '0:20:00'), expected: ['00:20:00'] },
    { name: 'interval', handler: 'onInteractionIntervalChange', use: () => commitField('Interaction interval', '0:1:0'), expected: ['00:01:00'] },
    { name: 'countdown', handler: 'onCountdownInput', use: () => commitField('Countdown', '1:30'), expected: ['90'] },
    { name: 'random', handler: 'onRandomInteractionsChange', use: () => clickSwitch('Toggle random interactions'), expected: [false] },
    { name: 'notifications', handler: 'onNotificationsChange', use: () => clickSwitch('Toggle notifications'), expected: [false] },
    { name: 'mini player', handler: 'onToggleMiniPlayer', use: () => clickSwitch('Toggle mini player'), expected: [false] },
    { name: 'start', handler: 'onStart', use: () => fireEvent.click(screen.getByText('Start Run')), expected: [] },
  ];
  it.each(settingControls)('hands the $name to the latest handler after a render that changed no setting', ({ handler, use, expected }) => {
    const first = vi.fn();
    const latest = vi.fn();
    const { rerender } = render(<HomeView {...props({ [handler]: first })} />);
    rerender(<HomeView {...props({ [handler]: latest, totalRuns: 4 })} />);
    use();
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
    expect(latest.mock.calls[0].slice(0, expected.length)).toEqual(expected);
  });

  // Between runs the view does not repaint every second, yet the finish time it shows must still move with the clock.
  it.each(['idle', 'completed'] as RunPhase[])('while %s keeps the estimated finish moving with the wall clock', async (state) => {
    vi.useFakeTimers();
    try {
      let wallClock = Date.UTC(2026, 0, 5, 14, 0, 30);
      render(<HomeView {...props({ runState: state, runDuration: '00:10:00', now: () => wallClock })} />);
      const finish = () => document.querySelector('.home-view__finish span')!.textContent;
      expect(finish()).toBe(formatClockTime(wallClock + 600_000));
      wallClock += 90_000;
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1000);
      });
      expect(finish()).toBe(formatClockTime(wallClock + 600_000));
    } finally {
      vi.useRealTimers();
    }
  });

  it('never puts the stored value back into a field while it is being typed in', () => {
    vi.useFakeTimers();
    try {
      const onInteractionIntervalChange = vi.fn();
      const view = props({ interactionInterval: '00:30:00', onInteractionIntervalChange });
      const { rerender } = render(<HomeView {...view} />);
      const field = screen.getByLabelText('Interaction interval') as HTMLInputElement;
      fireEvent.input(field, { target: { value: '00:00:0' } });
      // The view's once-a-second clock and any other re-render bring the stored value again.
      vi.advanceTimersByTime(3000);
      rerender(<HomeView {...view} />);
      expect(field.value).toBe('00:00:0');
      fireEvent.input(field, { target: { value: '00:00:02' } });
      vi.advanceTimersByTime(1000);
      fireEvent.change(field);
      expect(onInteractionIntervalChange).toHaveBeenCalledWith('00:00:02');
    } finally {
      vi.useRealTimers();
    }
  });
});
