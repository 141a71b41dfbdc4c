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
  // Outside a run the strip would read "Ready" while the engine records or plays the editor's Test.
  recording?: boolean;
  testing?: boolean;
}

export const INITIAL_MINI_PLAYER_STATE: MiniPlayerState = {
  runState: 'idle',
  countdownRemaining: null,
  iterationsCompleted: 0,
  totalIterations: 0,
  activeMacro: null,
  nextMacro: null,
};

// The mini player follows the same eleven run events as the main page, and the start and end of a recording and
// of a Test's playback.
export const MINI_PLAYER_EVENTS = [
  ...RUN_EVENT_NAMES,
  'recording_started',
  'recording_stopped',
  'playback_started',
  'playback_finished',
] as const;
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
    case 'recording_started':
      return data.success === true ? { ...state, recording: true } : state;
    case 'recording_stopped':
      return { ...state, recording: false };
    case 'playback_started':
      return { ...state, testing: true };
    case 'playback_finished':
      return { ...state, testing: false };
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
  // `passing`: a run is under way between two of its macros (or before its first), which the strip shows as Ready.
  | { kind: 'idle'; dot: StripDot; label: string; passing: boolean };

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
  return {
    kind: 'idle',
    dot: 'idle',
    label: state.recording ? 'Recording' : state.testing ? 'Testing' : state.runState === 'completed' ? 'Completed' : 'Ready',
    passing: state.runState === 'running' || state.runState === 'countdown',
  };
}

// What the strip's live region says: the state's label and the run's progress as two texts, written when the
// state changes (a countdown begins, a macro starts, one more is done, the run ends) and not again at each second
// of a countdown or an interval, which a screen reader would otherwise read out every second.
export interface StripAnnouncement {
  key: string;
  label: string;
  progress: string | null;
}

// The wait before the next macro as it is spoken: once when the wait begins, and once more when its last seconds
// begin. Said again at every step of a long wait, it would interrupt whatever else the user listens to each minute.
const LAST_SECONDS = 10;

export function spokenWait(seconds: number): string {
  if (seconds >= 90) return `in about ${Math.round(seconds / 60)} minutes`;
  if (seconds >= 60) return 'in about 1 minute';
  if (seconds >= 30) return 'in under a minute';
  if (seconds >= LAST_SECONDS) return 'in under 30 seconds';
  return 'in under 10 seconds';
}

function announcementOf(strip: StripView, seconds: number): StripAnnouncement {
  switch (strip.kind) {
    case 'countdown':
      return { key: 'countdown', label: strip.label, progress: null };
    case 'interval': {
      // The key names the wait and its part, not the spoken time: the words said at the start stay until the end.
      const part = seconds < LAST_SECONDS ? 'last seconds' : 'start';
      const label = `Interval, next: ${strip.nextName} ${spokenWait(seconds)}`;
      return { key: `interval\n${strip.nextName}\n${strip.progress ?? ''}\n${part}`, label, progress: strip.progress };
    }
    case 'macro':
      return { key: `${strip.dot}\n${strip.label}\n${strip.progress ?? ''}`, label: strip.label, progress: strip.progress };
    case 'idle':
      return { key: `idle\n${strip.label}`, label: strip.label, progress: null };
  }
}

// The announcement for `strip`: the previous one while only the seconds have moved, and while a run passes
// from one macro to the next (the strip's passing Ready is not news). `seconds` is the wait of an interval.
export function nextAnnouncement(previous: StripAnnouncement | null, strip: StripView, seconds = 0): StripAnnouncement {
  if (previous !== null && strip.kind === 'idle' && strip.passing) return previous;
  const next = announcementOf(strip, seconds);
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
