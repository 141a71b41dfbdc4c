// @vitest-environment happy-dom
import { act, cleanup, renderHook, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RunnableMacro } from './macro_seam';
import type { RunServices } from './run_services';
import { scriptedBridge, type Answer } from './scripted_bridge.test_support';
import type { PendingAction } from './run_state';
import { useRunController, type RunControllerInputs } from './useRunController';

function harness(answers: Record<string, Answer>, sequence: RunnableMacro[], runDuration = '00:00:00') {
  const { bridge, calls } = scriptedBridge(answers);
  const toasts: string[] = [];
  const logs: string[] = [];
  let stale = 0;
  const services: RunServices = {
    invoke: bridge.invoke,
    listen: bridge.listen,
    notify: (title, body, type) => toasts.push(`${type}:${title}|${body}`),
    logError: (message) => logs.push(message),
    markRunHistoryStale: () => stale++,
    now: () => Date.now(),
    newRunId: () => '00000000-0000-4000-8000-000000000001',
  };
  let pending: PendingAction | null = null;
  const inputs = (): RunControllerInputs => ({
    settings: { notificationsEnabled: true, interactionInterval: '00:00:01', runDuration, countdownSeconds: 1.4 },
    pendingAction: pending,
    setPendingAction: (action) => (pending = action),
    getRunnableSequence: () => sequence,
    flatten: (steps) => steps,
    services,
  });
  const hook = renderHook(() => useRunController(inputs()));
  return { hook, bridge, calls, toasts, logs, stale: () => stale, pending: () => pending, rerender: () => hook.rerender() };
}

const macro = (id: string, events: unknown[]): RunnableMacro => ({ id, label: `Macro ${id}`, accent: '#fff', iconId: 'activity', active: true, order: 0, rawEvents: events });
const status = (phase: string, extra: object = {}) => ({ status: phase, progress: 0, iterations_completed: 0, total_iterations: 2, countdown_remaining: null, active_macro: null, ...extra });

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('useRunController', () => {
  it('sends the start request with its exact keys and takes the answer', async () => {
    const h = harness({ start_run: () => status('countdown', { countdown_remaining: 1 }) }, [macro('a', [{ t: 1 }]), macro('b', [{ t: 2 }])]);
    await act(() => h.hook.result.current.handleStartRun());
    expect(h.calls).toEqual([
      {
        cmd: 'start_run',
        args: {
          request: {
            sequence: [
              { id: 'a', name: 'Macro a', events: [{ t: 1 }] },
              { id: 'b', name: 'Macro b', events: [{ t: 2 }] },
            ],
            interval_secs: 1,
            countdown_secs: 1,
            notify: true,
            run_id: '00000000-0000-4000-8000-000000000001',
          },
        },
      },
    ]);
    expect(h.hook.result.current).toMatchObject({ runState: 'countdown', countdownRemaining: 1, runSequenceTotal: 2 });
    expect(h.pending()).toBeNull();
  });

  it.each([
    { name: 'the planned sequence, within the run duration', own: undefined, ids: ['a'], duration: 600 },
    { name: "a scheduled run's own macros, once", own: [macro('s2', [{}]), macro('s1', [{}])], ids: ['s2', 's1'], duration: undefined },
  ])('starts $name', async ({ own, ids, duration }) => {
    const h = harness({ start_run: () => status('countdown') }, [macro('a', [{}])], '00:10:00');
    await act(() => h.hook.result.current.handleStartRun(own));
    const request = (h.calls[0].args as { request: { sequence: { id: string }[]; run_duration_secs?: number } }).request;
    expect([request.sequence.map((entry) => entry.id), request.run_duration_secs]).toEqual([ids, duration]);
  });

  it.each([
    { name: 'nothing runnable', sequence: [macro('a', [])], answer: null, toast: 'warning:Add macro steps first|Record and save at least one macro with steps before starting a run.' },
    { name: 'a refusal', sequence: [macro('a', [{}])], answer: 'A run is already in progress', toast: 'error:Unable to start run|A run is already in progress' },
  ])('shows the toast for $name and frees the busy marker', async ({ sequence, answer, toast }) => {
    const h = harness(
      {
        start_run: () => {
          throw answer;
        },
      },
      sequence,
    );
    await act(() => h.hook.result.current.handleStartRun());
    expect(h.toasts).toEqual([toast]);
    expect(h.pending()).toBeNull();
  });

  it.each([
    { name: 'with no event before it, it sets the phase', events: [], expected: { runState: 'countdown', countdownRemaining: 3, activeRunMacro: null } },
    {
      name: 'after a short run has completed, the run stays completed',
      events: ['run-started', 'run-completed'],
      expected: { runState: 'completed', countdownRemaining: null, activeRunMacro: null },
    },
  ])('takes a late start answer: $name', async ({ events, expected }) => {
    let answer!: (value: unknown) => void;
    const h = harness({ start_run: () => new Promise((resolve) => (answer = resolve)), create_run_entry: () => null, complete_run_entry: () => null }, [macro('a', [{}])]);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    let starting!: Promise<void>;
    act(() => {
      starting = h.hook.result.current.handleStartRun();
    });
    await act(async () => {
      for (const name of events) h.bridge.receive(name, { totalIterations: 1, runId: 'r1' });
      const late = events.length ? status('running', { active_macro: { id: 'a', name: 'Macro a' } }) : status('countdown', { countdown_remaining: 3 });
      answer(late);
      await starting;
    });
    expect(h.hook.result.current).toMatchObject(expected);
  });

  it('stops while a resume is still waiting for the playing entry to end', async () => {
    let finishEntry!: (value: unknown) => void;
    const h = harness(
      {
        resume_run: () => new Promise((resolve) => (finishEntry = resolve)),
        stop_run: () => status('idle', { total_iterations: 0 }),
      },
      [macro('a', [{}])],
    );
    let resuming!: Promise<void>;
    act(() => {
      resuming = h.hook.result.current.handleResumeRun();
    });
    h.rerender();
    expect(h.pending()).toBe('resume-run');
    await act(() => h.hook.result.current.handlePauseRun());
    expect(h.calls.map((call) => call.cmd)).toEqual(['resume_run']);
    await act(() => h.hook.result.current.handleStopRun());
    expect(h.calls.map((call) => call.cmd)).toEqual(['resume_run', 'stop_run']);
    expect(h.hook.result.current.runState).toBe('idle');
    finishEntry(status('idle'));
    await act(() => resuming);
    expect(h.pending()).toBeNull();
  });

  it('re-reads the state after a failed pause and only then shows the error', async () => {
    const h = harness({ pause_run: () => Promise.reject('gone'), get_run_status: () => Promise.reject('gone') }, []);
    await act(() => h.hook.result.current.handlePauseRun());
    expect(h.calls.map((call) => call.cmd)).toEqual(['pause_run', 'get_run_status']);
    expect(h.toasts).toEqual(['error:Pause Failed|Could not pause the macro run']);
    expect(h.logs).toEqual(['Failed to pause run']);
  });

  it('completes the history entry of a short run only after its creation was answered', async () => {
    let created!: (value: unknown) => void;
    const h = harness(
      {
        create_run_entry: () => new Promise((resolve) => (created = resolve)),
        complete_run_entry: () => null,
      },
      [],
    );
    await waitFor(() => expect(h.hook.result.current).toBeTruthy());
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
      h.bridge.receive('run-started', { totalIterations: 1, runId: 'r1' });
      h.bridge.receive('run-macro-finished', { macroId: 'a', macroName: 'A', fallback: '1 click and 5 keys did not play: x', notPlayed: { clicks: 1, drags: 0, keys: 5, scrolls: 0 } });
      h.bridge.receive('run-completed', {});
    });
    expect(h.calls.map((call) => call.cmd)).toEqual(['create_run_entry']);
    expect(h.stale()).toBe(0);
    await act(async () => created(null));
    await waitFor(() => expect(h.stale()).toBe(1));
    expect(h.calls.map((call) => call.cmd)).toEqual(['create_run_entry', 'complete_run_entry']);
    expect(h.calls[1].args).toEqual({ id: 'r1', status: 'completed', errorMessage: null, notPlayed: { clicks: 1, drags: 0, keys: 5, scrolls: 0 } });
    expect(h.hook.result.current.runState).toBe('completed');
  });

  it('starts a delayed run when its time comes, and returns to idle when that start is refused', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    const h = harness({}, []);
    act(() => h.hook.result.current.handleScheduleRun(new Date(Date.now() + 2500)));
    expect(h.hook.result.current.runState).toBe('scheduled');
    await act(async () => {
      vi.advanceTimersByTime(2000);
    });
    expect(h.toasts).toEqual([]);
    await act(async () => {
      vi.advanceTimersByTime(1000);
    });
    expect(h.toasts).toEqual(['warning:Add macro steps first|Record and save at least one macro with steps before starting a run.']);
    expect(h.hook.result.current).toMatchObject({ runState: 'idle', scheduledStartTime: null });
  });
});
