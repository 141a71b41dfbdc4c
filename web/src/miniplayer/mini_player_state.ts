// The mini player's own copy of the run state, folded from the run manager's events, and the one-line strip it
// shows. Pure; the mini player never hears from the main page.
import { RUN_EVENT_NAMES, wholeSeconds, type MacroCountdown, type RunMacroRef, type RunStatus } from '../main/shared/run_state';

export type MiniRunState = 'idle' | 'countdown' | 'running' | 'paused' | 'completed';

export interface MiniPlayerState {
  runState: MiniRunState;
  countdownRemaining: number | null;
  iterationsCompleted: number;
  totalIterations: number;
  activeMacro: RunMacroRef | null;
  nextMacro: MacroCountdown | null;
}

export const INITIAL_MINI_PLAYER_STATE: MiniPlayerState = {
  runState: 'idle',
  countdownRemaining: null,
  iterationsCompleted: 0,
  totalIterations: 0,
  activeMacro: null,
  nextMacro: null,
};

// The mini player follows the same eleven run events as the main page.
export const MINI_PLAYER_EVENTS = RUN_EVENT_NAMES;
export type MiniPlayerEvent = (typeof MINI_PLAYER_EVENTS)[number];

const number = (value: unknown, fallback: number) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;
const text = (value: unknown) => (typeof value === 'string' ? value : value == null ? '' : String(value));

export function reduceMiniPlayer(state: MiniPlayerState, event: MiniPlayerEvent, payload: unknown): MiniPlayerState {
  const data = payload !== null && typeof payload === 'object' ? (payload as Record<string, unknown>) : {};
  switch (event) {
    case 'run-countdown-tick':
      return { ...state, runState: 'countdown', countdownRemaining: number(data.seconds, 0) };
    case 'run-started':
      return {
        ...state,
        runState: 'running',
        countdownRemaining: null,
        totalIterations: number(data.totalIterations, 0),
        iterationsCompleted: 0,
        nextMacro: null,
      };
    case 'run-paused':
      return { ...state, runState: 'paused' };
    case 'run-resumed':
      return { ...state, runState: 'running' };
    case 'run-stopped':
    case 'run-error':
      return { ...state, runState: 'idle', countdownRemaining: null, iterationsCompleted: 0, activeMacro: null, nextMacro: null };
    case 'run-completed':
      return { ...state, runState: 'completed', activeMacro: null, nextMacro: null };
    case 'run-macro-started':
      return { ...state, activeMacro: { id: text(data.macroId), name: text(data.macroName) }, nextMacro: null };
    case 'run-macro-finished':
      return { ...state, activeMacro: null };
    case 'run-progress':
      return {
        ...state,
        iterationsCompleted: number(data.completed, state.iterationsCompleted),
        totalIterations: number(data.total, state.totalIterations),
      };
    case 'run-next-macro-tick': {
      const seconds = wholeSeconds(data.seconds);
      return { ...state, nextMacro: seconds > 0 ? { id: text(data.macroId), name: text(data.macroName), seconds } : null };
    }
  }
}

// The status read once at start-up; the next macro is not part of it and stays as it is.
export function withRunStatus(state: MiniPlayerState, status: RunStatus): MiniPlayerState {
  return {
    ...state,
    runState: status.status,
    countdownRemaining: status.countdown_remaining ?? null,
    iterationsCompleted: status.iterations_completed ?? 0,
    totalIterations: status.total_iterations ?? 0,
    activeMacro: status.active_macro ?? null,
  };
}

export type StripDot = 'countdown' | 'interval' | 'running' | 'paused' | 'idle';

export type StripView =
  | { kind: 'countdown'; dot: StripDot; label: string }
  | { kind: 'interval'; dot: StripDot; nextName: string; time: string; progress: string | null }
  | { kind: 'macro'; dot: StripDot; label: string; progress: string | null }
  | { kind: 'idle'; dot: StripDot; label: string };

const two = (value: number) => String(value).padStart(2, '0');

export function stripView(state: MiniPlayerState): StripView {
  const n = state.totalIterations;
  const k = state.iterationsCompleted + (state.activeMacro ? 1 : 0);
  const progress = n > 0 ? `${k} of ${n}` : null;
  if (state.runState === 'countdown' && state.countdownRemaining !== null) {
    return { kind: 'countdown', dot: 'countdown', label: `Starting in ${state.countdownRemaining}s` };
  }
  if (state.runState === 'running' && !state.activeMacro && state.nextMacro) {
    const seconds = state.nextMacro.seconds;
    return {
      kind: 'interval',
      dot: 'interval',
      nextName: state.nextMacro.name,
      time: `${two(Math.floor(seconds / 60))}:${two(seconds % 60)}`,
      progress,
    };
  }
  if (state.activeMacro || state.runState === 'paused') {
    const paused = state.runState === 'paused';
    return {
      kind: 'macro',
      dot: paused ? 'paused' : 'running',
      label: `${paused ? 'Paused:' : 'Playing:'} ${state.activeMacro?.name ?? 'Macro'}`,
      progress,
    };
  }
  return { kind: 'idle', dot: 'idle', label: state.runState === 'completed' ? 'Completed' : 'Ready' };
}

// What the strip's live region says: the state's label and the run's progress as two texts, written when the
// state changes (a countdown begins, a macro starts, one more is done, the run ends) and not again at each second
// of a countdown or an interval, which a screen reader would otherwise read out every second.
export interface StripAnnouncement {
  key: string;
  label: string;
  progress: string | null;
}

function announcementOf(strip: StripView): StripAnnouncement {
  switch (strip.kind) {
    case 'countdown':
      return { key: 'countdown', label: strip.label, progress: null };
    case 'interval':
      return {
        key: `interval\n${strip.nextName}\n${strip.progress ?? ''}`,
        label: `Interval, next: ${strip.nextName} in ${strip.time}`,
        progress: strip.progress,
      };
    case 'macro':
      return { key: `${strip.dot}\n${strip.label}\n${strip.progress ?? ''}`, label: strip.label, progress: strip.progress };
    case 'idle':
      return { key: `idle\n${strip.label}`, label: strip.label, progress: null };
  }
}

// The announcement for `strip`: the previous one while only the seconds have moved.
export function nextAnnouncement(previous: StripAnnouncement | null, strip: StripView): StripAnnouncement {
  const next = announcementOf(strip);
  return previous !== null && previous.key === next.key ? previous : next;
}

// The play/pause button: what it sends and whether it may.
export function playButton(state: MiniPlayerState, pending: boolean): { command: 'pause_run' | 'resume_run'; title: string; disabled: boolean } {
  const running = state.runState === 'running';
  return {
    command: running ? 'pause_run' : 'resume_run',
    title: running ? 'Pause' : 'Play',
    disabled: pending || state.runState === 'idle' || state.runState === 'completed',
  };
}
