// The main page's side of a run: starts, pauses, resumes and stops runs, follows the run events into one state,
// writes the run history and shows the run's notices. Composed once for the whole page.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { failureText, listenAll, on } from '../../bridge';
import { timeTextToSeconds, type FlattenSteps, type RunnableMacro } from './macro_seam';
import { createRunHistoryWriter } from './run_history_writer';
import { buildRunEntries, requestSizeRefusal, runIntervalSeconds } from './run_sequence';
import type { RunServices } from './run_services';
import {
  applyStatusAnswer,
  applyStopReread,
  cancelSchedule,
  initialRunControlState,
  mayBegin,
  RUN_EVENT_NAMES,
  scheduledStartDue,
  scheduleRun,
  stepRunEvent,
  withNotificationsSetting,
  type PendingAction,
  type RunCommand,
  type RunControlState,
  type RunEffect,
  type RunEventName,
  type RunStatus,
} from './run_state';

export interface RunSettingsInputs {
  notificationsEnabled: boolean;
  interactionInterval: string;
  runDuration: string;
  countdownSeconds: number;
}

export interface RunControllerInputs {
  settings: RunSettingsInputs;
  pendingAction: PendingAction | null;
  setPendingAction(action: PendingAction | null): void;
  getRunnableSequence(): readonly RunnableMacro[];
  flatten: FlattenSteps;
  services: RunServices;
}

export interface RunController extends RunControlState {
  nextRunTimestamp: number;
  showStartConfirmDialog: boolean;
  setShowStartConfirmDialog(open: boolean): void;
  setLastRunTimestamp(ms: number): void;
  setNextRunTimestamp(ms: number): void;
  // With a sequence of its own (a scheduled run), that sequence plays once; otherwise the planned one.
  handleStartRun(sequence?: readonly RunnableMacro[]): Promise<void>;
  handlePauseRun(): Promise<void>;
  handleResumeRun(): Promise<void>;
  handleStopRun(): Promise<void>;
  handleCtaClick(): void;
  handleScheduleRun(at: Date): void;
  handleCancelSchedule(): void;
}

const SCHEDULE_CHECK_MS = 1000;

const failure = {
  pause: { log: 'Failed to pause run', title: 'Pause Failed', body: 'Could not pause the macro run' },
  resume: { log: 'Failed to resume run', title: 'Resume Failed', body: 'Could not resume the macro run' },
  stop: { log: 'Failed to stop run', title: 'Stop Failed', body: 'Could not stop the macro run' },
} as const;

export function useRunController(inputs: RunControllerInputs): RunController {
  const { services } = inputs;
  const [state, setState] = useState<RunControlState>(() => initialRunControlState(services.now()));
  const [nextRunTimestamp, setNextRunTimestamp] = useState(() => services.now() + 1_800_000);
  const [showStartConfirmDialog, setShowStartConfirmDialog] = useState(false);

  // Events and answers arrive as separate callbacks: each folds into the latest state, not the rendered one.
  const stateRef = useRef(state);
  const latest = useRef(inputs);
  latest.current = inputs;
  const pendingRef = useRef(inputs.pendingAction);
  pendingRef.current = inputs.pendingAction;

  const commit = useCallback((next: RunControlState) => {
    stateRef.current = next;
    setState(next);
  }, []);

  const history = useMemo(
    () =>
      createRunHistoryWriter({
        invoke: (name, args) => latest.current.services.invoke(name, args),
        markStale: () => latest.current.services.markRunHistoryStale(),
        logError: (message, error) => latest.current.services.logError(message, error),
      }),
    [],
  );

  const perform = useCallback(
    (effects: RunEffect[]) => {
      for (const effect of effects) {
        if (effect.kind === 'notice') latest.current.services.notify(effect.title, effect.body, effect.type);
        else if (effect.kind === 'create-entry') void history.create(effect.id, effect.macroCount);
        else void history.complete(effect.id, effect.status, effect.errorMessage, effect.notPlayed);
      }
    },
    [history],
  );

  // Counts the run events seen, so a start answer can tell whether its run has already moved on.
  const runEventsSeen = useRef(0);
  useEffect(() => {
    const follow = (name: RunEventName) =>
      on(name, ({ payload }) => {
        runEventsSeen.current++;
        const { services: current, settings } = latest.current;
        const step = stepRunEvent(stateRef.current, name, payload, {
          now: current.now(),
          notificationsEnabled: settings.notificationsEnabled,
        });
        commit(step.state);
        perform(step.effects);
      });
    const listening = listenAll(latest.current.services.listen, RUN_EVENT_NAMES.map(follow), (error) =>
      latest.current.services.logError('Failed to register run listeners', error),
    );
    return listening.stop;
  }, [commit, perform]);

  const notificationsEnabled = inputs.settings.notificationsEnabled;
  useEffect(() => {
    const next = withNotificationsSetting(stateRef.current, notificationsEnabled);
    if (next !== stateRef.current) commit(next);
  }, [notificationsEnabled, commit]);

  const running = state.runState === 'running';
  const interval = inputs.settings.interactionInterval;
  useEffect(() => {
    if (running) setNextRunTimestamp(latest.current.services.now() + runIntervalSeconds(interval) * 1000);
  }, [running, interval]);

  const begin = (action: PendingAction): boolean => {
    if (!mayBegin(action, pendingRef.current)) return false;
    pendingRef.current = action;
    latest.current.setPendingAction(action);
    return true;
  };
  const release = (action: PendingAction) => {
    if (pendingRef.current !== action) return;
    pendingRef.current = null;
    latest.current.setPendingAction(null);
  };

  const handleStartRun = async (sequence?: readonly RunnableMacro[]) => {
    if (!begin('start-run')) return;
    const { services: current, settings, getRunnableSequence, flatten } = latest.current;
    try {
      let entries;
      try {
        entries = buildRunEntries(sequence ?? getRunnableSequence(), flatten);
      } catch (error) {
        current.logError('Failed to start run', error);
        current.notify('Unable to start run', failureText(error), 'error');
        return;
      }
      if (entries.length === 0) {
        current.notify('Add macro steps first', 'Record and save at least one macro with steps before starting a run.', 'warning');
        return;
      }
      const refusal = requestSizeRefusal(entries);
      if (refusal) {
        current.notify('Unable to start run', refusal, 'error');
        return;
      }
      const durationSecs = Math.max(0, timeTextToSeconds(settings.runDuration));
      const request: Record<string, unknown> = {
        sequence: entries,
        interval_secs: runIntervalSeconds(settings.interactionInterval),
        countdown_secs: Math.max(0, Math.round(settings.countdownSeconds) || 0),
        notify: settings.notificationsEnabled,
      };
      if (durationSecs > 0 && !sequence) request.run_duration_secs = durationSecs;
      request.run_id = current.newRunId();
      commit({ ...stateRef.current, runSequenceTotal: entries.length, runIterationsCompleted: 0 });
      const eventsBefore = runEventsSeen.current;
      try {
        const status = await current.invoke<RunStatus>('start_run', { request });
        // An event of this run that came first is newer than the answer: a short run may have completed already.
        if (runEventsSeen.current === eventsBefore) commit(applyStatusAnswer(stateRef.current, 'start', status, entries.length));
      } catch (error) {
        current.logError('Failed to start run', error);
        current.notify('Unable to start run', failureText(error), 'error');
      }
    } finally {
      release('start-run');
    }
  };

  const steer = async (command: Exclude<RunCommand, 'start'>) => {
    const action = `${command}-run` as PendingAction;
    if (!begin(action)) return;
    const current = latest.current.services;
    try {
      const status = await current.invoke<RunStatus>(`${command}_run`);
      commit(applyStatusAnswer(stateRef.current, command, status));
    } catch (error) {
      current.logError(failure[command].log, error);
      try {
        const status = await current.invoke<RunStatus>('get_run_status');
        commit(command === 'stop' ? applyStopReread(stateRef.current, status) : { ...stateRef.current, runState: status.status });
      } catch {
        current.notify(failure[command].title, failure[command].body, 'error');
      }
    } finally {
      release(action);
    }
  };

  const handlePauseRun = () => steer('pause');
  const handleResumeRun = () => steer('resume');
  const handleStopRun = () => steer('stop');
  const handleCtaClick = () => {
    if (pendingRef.current !== null) return;
    if (stateRef.current.runState === 'running') void handlePauseRun();
  };
  const handleScheduleRun = (at: Date) => {
    commit(scheduleRun(stateRef.current, at.getTime()));
    setShowStartConfirmDialog(false);
  };
  const handleCancelSchedule = () => commit(cancelSchedule(stateRef.current));

  const startRef = useRef(handleStartRun);
  startRef.current = handleStartRun;
  const scheduled = state.runState === 'scheduled' && state.scheduledStartTime !== null;
  useEffect(() => {
    if (!scheduled) return;
    const timer = setInterval(() => {
      if (!scheduledStartDue(stateRef.current, latest.current.services.now())) return;
      clearInterval(timer);
      // Back to idle before starting: a start that fails must not leave the home view waiting on no time.
      commit(cancelSchedule(stateRef.current));
      void startRef.current();
    }, SCHEDULE_CHECK_MS);
    return () => clearInterval(timer);
  }, [scheduled, commit]);

  return {
    ...state,
    nextRunTimestamp,
    showStartConfirmDialog,
    setShowStartConfirmDialog,
    setLastRunTimestamp: (ms: number) => commit({ ...stateRef.current, lastRunTimestamp: ms }),
    setNextRunTimestamp,
    handleStartRun,
    handlePauseRun,
    handleResumeRun,
    handleStopRun,
    handleCtaClick,
    handleScheduleRun,
    handleCancelSchedule,
  };
}
