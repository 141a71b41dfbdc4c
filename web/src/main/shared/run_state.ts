// The main page's view of a run: the run manager's events and command answers folded into one state, with the
// notices and run-history writes each event calls for returned as effects for the caller to carry out.
// Pure: `now` and the notification setting come in with every step.
import type { RunMacroFinishedPayload } from '../../contracts';
import { addNotPlayed, anyNotPlayed, NONE_NOT_PLAYED, notPlayedText, readNotPlayed, type NotPlayedCounts } from './not_played';

export type RunPhase = 'idle' | 'scheduled' | 'countdown' | 'running' | 'paused' | 'completed';
// A run counting down, playing, paused or waiting between its macros (the waits are part of 'running').
export function isUnderWay(phase: RunPhase): boolean {
  return phase === 'running' || phase === 'paused' || phase === 'countdown';
}

export type PendingAction =
  | 'start-run'
  | 'pause-run'
  | 'resume-run'
  | 'stop-run'
  | 'record-start'
  | 'record-stop'
  | 'test-macro';
export type NoticeType = 'success' | 'error' | 'warning' | 'info';

export interface RunMacroRef {
  id: string;
  name: string;
}

export interface MacroCountdown extends RunMacroRef {
  seconds: number;
}

export interface RunStatus {
  status: Exclude<RunPhase, 'scheduled'>;
  progress?: number;
  iterations_completed?: number;
  total_iterations?: number;
  countdown_remaining?: number | null;
  active_macro?: RunMacroRef | null;
}

export interface RunControlState {
  runState: RunPhase;
  countdownRemaining: number | null;
  runIterationsCompleted: number;
  runSequenceTotal: number;
  activeRunMacro: RunMacroRef | null;
  macroCountdown: MacroCountdown | null;
  scheduledStartTime: number | null;
  lastRunTimestamp: number;
  historyRunId: string | null;
  // The last countdown second seen for the next macro, so each notice second is announced once.
  countdownNoticeMemory: { id: string; second: number } | null;
  // Inputs of the current (or last) run that did not play, by kind, summed over its finished macros, and the
  // macros whose inputs that did not play were told already: each is told once per run.
  notPlayed: NotPlayedCounts;
  notPlayedTold: readonly string[];
}

export type HistoryStatus = 'stopped' | 'completed' | 'error';

export type RunEffect =
  | { kind: 'notice'; type: NoticeType; title: string; body: string }
  | { kind: 'create-entry'; id: string; macroCount: number }
  | {
      kind: 'complete-entry';
      id: string | null;
      status: HistoryStatus;
      errorMessage: string | null;
      notPlayed: NotPlayedCounts;
    };

export interface RunStepContext {
  now: number;
  notificationsEnabled: boolean;
}

export const RUN_EVENT_NAMES = [
  'run-countdown-tick',
  'run-started',
  'run-paused',
  'run-resumed',
  'run-stopped',
  'run-completed',
  'run-error',
  'run-macro-started',
  'run-macro-finished',
  'run-next-macro-tick',
  'run-progress',
] as const;
export type RunEventName = (typeof RUN_EVENT_NAMES)[number];

export function initialRunControlState(now: number): RunControlState {
  return {
    runState: 'idle',
    countdownRemaining: null,
    runIterationsCompleted: 0,
    runSequenceTotal: 0,
    activeRunMacro: null,
    macroCountdown: null,
    scheduledStartTime: null,
    lastRunTimestamp: now - 60_000,
    historyRunId: null,
    countdownNoticeMemory: null,
    notPlayed: NONE_NOT_PLAYED,
    notPlayedTold: [],
  };
}

type Payload = Record<string, unknown>;

function asPayload(payload: unknown): Payload {
  return payload !== null && typeof payload === 'object' ? (payload as Payload) : {};
}

function wholeNumber(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value);
}

// The whole seconds of a tick; a negative or unreadable value counts as 0.
export function wholeSeconds(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

const ended: Partial<RunControlState> = {
  runState: 'idle',
  countdownRemaining: null,
  runIterationsCompleted: 0,
  activeRunMacro: null,
  macroCountdown: null,
};

function completion(state: RunControlState, status: HistoryStatus, errorMessage: string | null): RunEffect {
  return { kind: 'complete-entry', id: state.historyRunId, status, errorMessage, notPlayed: state.notPlayed };
}

// A run whose every input played is a success; one in which some did not must not read like one.
function completedNotice(notPlayed: NotPlayedCounts): RunEffect {
  const told = notPlayedText(notPlayed);
  if (told === null) return notice('success', 'Run complete', 'Automation finished successfully.');
  return notice('warning', 'Run complete', `Automation finished; ${told}.`);
}

function notice(type: NoticeType, title: string, body: string): RunEffect {
  return { kind: 'notice', type, title, body };
}

function applyEvent(
  state: RunControlState,
  name: RunEventName,
  payload: Payload,
  context: RunStepContext,
): { state: RunControlState; effects: RunEffect[]; noticeGated: boolean } {
  switch (name) {
    case 'run-countdown-tick':
      return {
        state: { ...state, runState: 'countdown', countdownRemaining: wholeNumber(payload.seconds, 0) },
        effects: [],
        noticeGated: true,
      };
    case 'run-started': {
      const total = wholeNumber(payload.totalIterations, 0);
      const runId = typeof payload.runId === 'string' && payload.runId !== '' ? payload.runId : null;
      const effects: RunEffect[] = runId ? [{ kind: 'create-entry', id: runId, macroCount: total }] : [];
      effects.push(notice('info', 'Run started', 'Automation is now running.'));
      return {
        state: {
          ...state,
          runState: 'running',
          countdownRemaining: null,
          runSequenceTotal: total,
          runIterationsCompleted: 0,
          macroCountdown: null,
          historyRunId: runId,
          notPlayed: NONE_NOT_PLAYED,
          notPlayedTold: [],
        },
        effects,
        noticeGated: true,
      };
    }
    case 'run-paused':
      return {
        state: { ...state, runState: 'paused' },
        effects: [notice('info', 'Run paused', 'Automation is paused.')],
        noticeGated: true,
      };
    case 'run-resumed':
      return {
        state: { ...state, runState: 'running' },
        effects: [notice('info', 'Run resumed', 'Automation has resumed.')],
        noticeGated: true,
      };
    case 'run-stopped': {
      // The back end tells of any stop that finds its run manager not idle, a run that had already completed
      // too (a quit stops whatever is left): only a run under way was stopped, and only that is told and
      // written.
      if (!isUnderWay(state.runState) && state.historyRunId === null) {
        return { state: { ...state, ...ended }, effects: [], noticeGated: true };
      }
      // The inputs of the macro that was playing which did not play: it never finishes to tell them itself.
      const stopped = { ...state, notPlayed: addNotPlayed(state.notPlayed, readNotPlayed(payload.notPlayed)) };
      const told = notPlayedText(stopped.notPlayed);
      return {
        state: { ...stopped, ...ended, historyRunId: null },
        effects: [
          completion(stopped, 'stopped', null),
          notice('warning', 'Run stopped', told === null ? 'Automation was cancelled.' : `Automation was cancelled; ${told}.`),
        ],
        noticeGated: true,
      };
    }
    case 'run-completed':
      return {
        state: {
          ...state,
          runState: 'completed',
          runIterationsCompleted: Math.max(state.runIterationsCompleted, state.runSequenceTotal),
          activeRunMacro: null,
          macroCountdown: null,
          lastRunTimestamp: context.now,
          historyRunId: null,
        },
        effects: [completion(state, 'completed', null), completedNotice(state.notPlayed)],
        noticeGated: true,
      };
    case 'run-error': {
      const message = typeof payload.message === 'string' ? payload.message : null;
      return {
        state: { ...state, ...ended, historyRunId: null },
        effects: [completion(state, 'error', message), notice('error', 'Run Error', message ?? '')],
        noticeGated: false,
      };
    }
    case 'run-macro-started':
      return {
        state: {
          ...state,
          activeRunMacro: { id: text(payload.macroId), name: text(payload.macroName) },
          macroCountdown: null,
        },
        effects: [],
        noticeGated: true,
      };
    case 'run-macro-finished': {
      // Inputs that did not play: counted by kind for the run, and told once per macro and run (a long run plays
      // a macro many times), as the Notifications setting allows.
      const finished = payload as Partial<Record<keyof RunMacroFinishedPayload, unknown>>;
      const summary = typeof finished.fallback === 'string' && finished.fallback !== '' ? finished.fallback : null;
      const counted = readNotPlayed(finished.notPlayed);
      const id = text(finished.macroId);
      const tell = summary !== null && !state.notPlayedTold.includes(id);
      return {
        state: {
          ...state,
          activeRunMacro: null,
          macroCountdown: null,
          notPlayed: anyNotPlayed(counted) ? addNotPlayed(state.notPlayed, counted) : state.notPlayed,
          notPlayedTold: tell ? [...state.notPlayedTold, id] : state.notPlayedTold,
        },
        effects: tell ? [notice('warning', `${text(finished.macroName)}: not every input played`, summary)] : [],
        noticeGated: true,
      };
    }
    case 'run-next-macro-tick':
      return {
        state: {
          ...state,
          macroCountdown: {
            id: text(payload.macroId),
            name: text(payload.macroName),
            seconds: wholeSeconds(payload.seconds),
          },
        },
        effects: [],
        noticeGated: true,
      };
    case 'run-progress':
      return {
        state: {
          ...state,
          runIterationsCompleted: wholeNumber(payload.completed, state.runIterationsCompleted),
          runSequenceTotal: wholeNumber(payload.total, state.runSequenceTotal),
        },
        effects: [],
        noticeGated: true,
      };
  }
}

const NOTICE_SECONDS = new Set([10, 5, 3, 2, 1, 0]);

// The countdown notices before the next macro: each of 10, 5, 3, 2, 1 and 0 once per macro countdown, however
// many ticks carry the same second.
function countdownNotice(state: RunControlState, enabled: boolean): { state: RunControlState; effect?: RunEffect } {
  const countdown = state.macroCountdown;
  if (!enabled || !countdown || countdown.seconds > 10) {
    return state.countdownNoticeMemory ? { state: { ...state, countdownNoticeMemory: null } } : { state };
  }
  const memory = state.countdownNoticeMemory;
  if (memory && memory.id === countdown.id && memory.second === countdown.seconds) return { state };
  const next = { ...state, countdownNoticeMemory: { id: countdown.id, second: countdown.seconds } };
  if (!NOTICE_SECONDS.has(countdown.seconds)) return { state: next };
  const effect =
    countdown.seconds === 0
      ? notice('info', 'Macro starting now', `${countdown.name} is executing`)
      : notice('info', 'Macro countdown', `${countdown.name} in ${countdown.seconds}s`);
  return { state: next, effect };
}

export function isRunEventName(name: string): name is RunEventName {
  return (RUN_EVENT_NAMES as readonly string[]).includes(name);
}

// One run event: the next state and what the page must do about it, in order.
export function stepRunEvent(
  state: RunControlState,
  name: RunEventName,
  payload: unknown,
  context: RunStepContext,
): { state: RunControlState; effects: RunEffect[] } {
  const applied = applyEvent(state, name, asPayload(payload), context);
  const effects = applied.effects.filter(
    (effect) => effect.kind !== 'notice' || !applied.noticeGated || context.notificationsEnabled,
  );
  const counted = countdownNotice(applied.state, context.notificationsEnabled);
  if (counted.effect) effects.push(counted.effect);
  return { state: counted.state, effects };
}

// The notification setting was switched: the countdown memory starts afresh once it is off.
export function withNotificationsSetting(state: RunControlState, enabled: boolean): RunControlState {
  return enabled || !state.countdownNoticeMemory ? state : { ...state, countdownNoticeMemory: null };
}

export type RunCommand = 'start' | 'pause' | 'resume' | 'stop';

// A command's answer: the state follows it as it follows events, whichever arrives last.
export function applyStatusAnswer(
  state: RunControlState,
  command: RunCommand,
  status: RunStatus,
  startedEntries = 0,
): RunControlState {
  switch (command) {
    case 'start':
      return {
        ...state,
        runState: status.status,
        countdownRemaining: status.countdown_remaining ?? null,
        runIterationsCompleted: status.iterations_completed ?? 0,
        runSequenceTotal: status.total_iterations ?? startedEntries,
        activeRunMacro: status.active_macro ?? null,
      };
    case 'pause':
    case 'resume':
      return { ...state, runState: status.status };
    case 'stop':
      return {
        ...state,
        runState: status.status,
        runIterationsCompleted: status.iterations_completed ?? 0,
        runSequenceTotal: status.total_iterations ?? 0,
        countdownRemaining: status.countdown_remaining ?? null,
        activeRunMacro: status.active_macro ?? null,
        macroCountdown: null,
      };
  }
}

// The state re-read after a failed stop: the phase, the counts and the active macro, not the total.
export function applyStopReread(state: RunControlState, status: RunStatus): RunControlState {
  return {
    ...state,
    runState: status.status,
    runIterationsCompleted: status.iterations_completed ?? 0,
    countdownRemaining: status.countdown_remaining ?? null,
    activeRunMacro: status.active_macro ?? null,
  };
}

// Only one user action is in flight at a time, except stop: a resume answers only when the playing entry has
// ended, so gating stop behind it would leave a runaway macro unstoppable.
export function mayBegin(action: PendingAction, pending: PendingAction | null): boolean {
  if (action === 'stop-run') return pending !== 'stop-run';
  return pending === null;
}

export function scheduleRun(state: RunControlState, at: number): RunControlState {
  return { ...state, runState: 'scheduled', scheduledStartTime: at };
}

export function cancelSchedule(state: RunControlState): RunControlState {
  return { ...state, runState: 'idle', scheduledStartTime: null };
}

export function scheduledStartDue(state: RunControlState, now: number): boolean {
  return state.runState === 'scheduled' && state.scheduledStartTime !== null && state.scheduledStartTime - now <= 0;
}
