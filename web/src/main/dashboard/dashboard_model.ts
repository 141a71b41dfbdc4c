// What the dashboard shows of a run: the remaining run time that stands still while paused or counting down, the
// progress ring, the estimated finish and the sequence dots. Pure: `now` and the time zone are passed in.
import { MAX_COUNTDOWN_SECS } from '../../constants';
import { notPlayedText, type NotPlayedCounts } from '../shared/not_played';
import { isUnderWay, type MacroCountdown, type RunMacroRef, type RunPhase } from '../shared/run_state';
import { formatClockTime } from '../shared/time_text';

export const RING_SIZE = 220;
export const RING_STROKE = 12;
export const RING_RADIUS = (RING_SIZE - RING_STROKE) / 2;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;
export const DOT_CELL_PX = 24; // a 14 px dot and a 10 px gap
export const DOT_GRID_SIDE_PX = 60;

export interface RunClock {
  remaining: number; // seconds, with fractions
  deadline: number | null; // milliseconds since the epoch
  pausedAt: number | null;
}

// The finished run's inputs that did not play, shown with the run until the next one starts.
export function lastRunNotPlayedText(phase: RunPhase, counts: NotPlayedCounts): string | null {
  if (isUnderWay(phase) || phase === 'scheduled') return null;
  const told = notPlayedText(counts);
  return told ? `Last run: ${told}` : null;
}

// The share of today's finished runs that completed with every input played, in whole percent: a stopped run, a
// run with an error and a run with inputs that did not play all count against it. 0 before today's first run.
export function successRate(runsToday: number, successfulRunsToday: number): number {
  if (runsToday <= 0) return 0;
  return Math.round((100 * Math.min(Math.max(successfulRunsToday, 0), runsToday)) / runsToday);
}

export function initialRunClock(durationSecs: number): RunClock {
  return { remaining: durationSecs, deadline: null, pausedAt: null };
}

// The clock after the run's phase or the run duration changed.
export function followPhase(clock: RunClock, phase: RunPhase, durationSecs: number, now: number): RunClock {
  switch (phase) {
    case 'running':
      if (clock.deadline === null) return { ...clock, deadline: now + clock.remaining * 1000, pausedAt: null };
      if (clock.pausedAt !== null) return { ...clock, deadline: clock.deadline + (now - clock.pausedAt), pausedAt: null };
      return clock;
    case 'paused':
      return clock.pausedAt === null ? { ...clock, pausedAt: now } : clock;
    case 'countdown':
      return clock;
    default:
      return initialRunClock(durationSecs);
  }
}

// The once-a-second update while running.
export function tickClock(clock: RunClock, phase: RunPhase, now: number): RunClock {
  if (phase !== 'running' || clock.deadline === null || clock.pausedAt !== null) return clock;
  return { ...clock, remaining: Math.max(0, (clock.deadline - now) / 1000) };
}

const two = (value: number) => String(value).padStart(2, '0');

export function formatMinutesSeconds(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  return `${two(Math.floor(seconds / 60))}:${two(seconds % 60)}`;
}

export function formatHoursMinutesSeconds(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  return `${two(Math.floor(seconds / 3600))}:${two(Math.floor((seconds % 3600) / 60))}:${two(seconds % 60)}`;
}

export type RingVariant = 'default' | 'paused' | 'interval' | 'playing';

export interface RingInputs {
  runState: RunPhase;
  countdownRemaining: number | null;
  countdownSeconds: number;
  remaining: number;
  durationSecs: number;
  activeRunMacro: RunMacroRef | null;
  macroCountdown: MacroCountdown | null;
  runIterationsCompleted: number;
  sequenceLength: number;
}

export interface RingView {
  timeText: string;
  progress: number;
  dashOffset: number;
  variant: RingVariant;
  glow: boolean;
  label: string;
  subLabel: string | null;
}

const clamp01 = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0);

export function ringView(input: RingInputs): RingView {
  const running = input.runState === 'running';
  const paused = input.runState === 'paused';
  const countingDown = input.runState === 'countdown';
  const interval = running && !input.activeRunMacro && input.macroCountdown !== null;
  const playing = running && input.activeRunMacro !== null;
  const knownCountdown = countingDown && input.countdownRemaining !== null;

  const timeText = knownCountdown
    ? formatMinutesSeconds(input.countdownRemaining!)
    : input.remaining >= 3600
      ? formatHoursMinutesSeconds(input.remaining)
      : formatMinutesSeconds(input.remaining);

  let progress = 0;
  if (knownCountdown) {
    progress = input.countdownSeconds > 0 ? (input.countdownSeconds - input.countdownRemaining!) / input.countdownSeconds : 0;
  } else if (isUnderWay(input.runState)) {
    progress = input.durationSecs > 0 ? (input.durationSecs - input.remaining) / input.durationSecs : 0;
  }
  progress = clamp01(progress);

  const n = input.sequenceLength;
  const k = input.runIterationsCompleted + (input.activeRunMacro ? 1 : 0);
  let label = 'Ready';
  if (countingDown) label = 'Starting...';
  else if (paused) label = 'Paused';
  else if (interval) label = 'Interval';
  else if (playing) label = `Playing: ${input.activeRunMacro!.name}`;
  else if (running) label = `Running ${k}/${n}`;
  else if (input.runState === 'completed') label = 'Completed';

  let subLabel: string | null = null;
  if (interval) subLabel = `Next in ${formatMinutesSeconds(input.macroCountdown!.seconds)}`;
  else if ((playing || paused) && n > 0) subLabel = `${k}/${n}`;

  return {
    timeText,
    progress,
    dashOffset: RING_CIRCUMFERENCE * (1 - progress),
    variant: paused ? 'paused' : interval ? 'interval' : playing ? 'playing' : 'default',
    glow: running || countingDown,
    label,
    subLabel,
  };
}

export function estimatedFinish(
  runState: RunPhase,
  remaining: number,
  durationSecs: number,
  now: number,
  timeZone?: 'UTC',
): string {
  if (runState === 'paused') return 'Paused';
  const seconds = runState === 'running' ? remaining : durationSecs;
  return formatClockTime(now + seconds * 1000, timeZone);
}

export type DotStatus = 'pending' | 'waiting' | 'executing' | 'completed';

export function dotCount(durationSecs: number, intervalSecs: number): number {
  if (!Number.isFinite(durationSecs) || !Number.isFinite(intervalSecs) || intervalSecs <= 0) return 0;
  return Math.max(0, Math.floor(durationSecs / intervalSecs));
}

export function dotStatus(index: number, runState: RunPhase, runIterationsCompleted: number, macroActive: boolean): DotStatus {
  if (index < runIterationsCompleted) return 'completed';
  if (index !== runIterationsCompleted) return 'pending';
  if (macroActive && runState === 'running') return 'executing';
  if (!macroActive && (runState === 'running' || runState === 'paused')) return 'waiting';
  return 'pending';
}

// Dot i's planned time: counted from the run's effective start while a run is under way, from now otherwise.
export function dotTime(index: number, intervalSecs: number, runState: RunPhase, elapsedSecs: number, now: number): number {
  const start = runState === 'running' || runState === 'paused' ? now - elapsedSecs * 1000 : now;
  return start + index * intervalSecs * 1000;
}

export function fitDots(count: number, width: number, height: number): { shown: number; rest: number } {
  const columns = Math.floor((width - DOT_GRID_SIDE_PX) / DOT_CELL_PX);
  const rows = Math.floor(height / DOT_CELL_PX);
  const capacity = columns * rows;
  if (capacity > 0 && count > capacity) return { shown: capacity, rest: count - capacity };
  return { shown: count, rest: 0 };
}

// The run settings' time fields. A typed text is taken only when it is a time the setting can hold: hours 0 to 23
// (what the Preferences' time fields can show), minutes and seconds below 60; the countdown as minutes and seconds
// up to its upper bound. Anything else gives null, and the field keeps the stored value.
export type TimeFieldShape = 'hours-minutes-seconds' | 'minutes-seconds';

export function readTimeField(text: string, shape: TimeFieldShape): string | null {
  const parts = text.trim().split(':');
  const expected = shape === 'hours-minutes-seconds' ? 3 : 2;
  if (parts.length !== expected || parts.some((part) => !/^\d{1,2}$/.test(part))) return null;
  const numbers = parts.map(Number);
  const [minutes, seconds] = numbers.slice(-2);
  if (minutes >= 60 || seconds >= 60) return null;
  if (shape === 'hours-minutes-seconds') {
    if (numbers[0] > 23) return null;
  } else if (minutes * 60 + seconds > MAX_COUNTDOWN_SECS) {
    return null;
  }
  return numbers.map(two).join(':');
}
