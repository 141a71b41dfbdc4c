// The keep-awake view's settings, the request built from them, their clamps and the elapsed-time text. Pure.
import {
  CUSTOM_DURATION_MAX_MINUTES,
  MOVEMENT_DISTANCE_MAX_PX,
  MOVEMENT_DISTANCE_MIN_PX,
  MOVEMENT_INTERVAL_MAX_SECS,
  MOVEMENT_INTERVAL_MIN_SECS,
} from '../../constants';

export type DurationChoice = '30m' | '2h' | 'untilStopped' | 'custom';

export type KeepAwakeDuration =
  | { type: 'minutes'; value: number }
  | { type: 'hours'; value: number }
  | { type: 'untilStopped' };

export interface KeepAwakeConfig {
  duration: KeepAwakeDuration;
  useMouseMovement: boolean;
  useCaffeinate: boolean;
  movementIntervalSecs: number;
  movementDistancePx: number;
}

export interface KeepAwakeStatus {
  active: boolean;
  startedAt: string | null;
  movementsCount: number;
}

export interface KeepAwakeSettings {
  durationChoice: DurationChoice;
  customMinutes: number;
  useMouseMovement: boolean;
  useCaffeinate: boolean;
  movementIntervalSecs: number;
  movementDistancePx: number;
}

export const DEFAULT_KEEP_AWAKE_SETTINGS: KeepAwakeSettings = {
  durationChoice: 'untilStopped',
  customMinutes: 60,
  useMouseMovement: true,
  useCaffeinate: true,
  movementIntervalSecs: 60,
  movementDistancePx: 3,
};

export const INACTIVE_STATUS: KeepAwakeStatus = { active: false, startedAt: null, movementsCount: 0 };

export const DURATION_CHOICES: { value: DurationChoice; label: string }[] = [
  { value: '30m', label: '30 minutes' },
  { value: '2h', label: '2 hours' },
  { value: 'untilStopped', label: 'Until stopped' },
  { value: 'custom', label: 'Custom...' },
];

export const CUSTOM_MINUTES_RANGE = { min: 1, max: CUSTOM_DURATION_MAX_MINUTES };
export const INTERVAL_RANGE = { min: MOVEMENT_INTERVAL_MIN_SECS, max: MOVEMENT_INTERVAL_MAX_SECS };
export const DISTANCE_RANGE = { min: MOVEMENT_DISTANCE_MIN_PX, max: MOVEMENT_DISTANCE_MAX_PX };

// A typed or slid value: not a finite number keeps the current value; otherwise rounded and clamped.
export function clampSetting(input: unknown, current: number, range: { min: number; max: number }): number {
  const value = typeof input === 'number' ? input : typeof input === 'string' && input.trim() !== '' ? Number(input) : Number.NaN;
  if (!Number.isFinite(value)) return current;
  return Math.min(range.max, Math.max(range.min, Math.round(value)));
}

export function buildKeepAwakeConfig(settings: KeepAwakeSettings): KeepAwakeConfig {
  let duration: KeepAwakeDuration;
  switch (settings.durationChoice) {
    case '30m':
      duration = { type: 'minutes', value: 30 };
      break;
    case '2h':
      duration = { type: 'hours', value: 2 };
      break;
    case 'untilStopped':
      duration = { type: 'untilStopped' };
      break;
    case 'custom':
      duration = { type: 'minutes', value: clampSetting(settings.customMinutes, 1, CUSTOM_MINUTES_RANGE) };
      break;
  }
  return {
    duration,
    useMouseMovement: settings.useMouseMovement,
    useCaffeinate: settings.useCaffeinate,
    movementIntervalSecs: clampSetting(settings.movementIntervalSecs, MOVEMENT_INTERVAL_MIN_SECS, INTERVAL_RANGE),
    movementDistancePx: clampSetting(settings.movementDistancePx, MOVEMENT_DISTANCE_MIN_PX, DISTANCE_RANGE),
  };
}

// The back end's status as the view keeps it; anything unreadable counts as inactive.
export function readKeepAwakeStatus(answer: unknown): KeepAwakeStatus {
  if (answer === null || typeof answer !== 'object') return INACTIVE_STATUS;
  const status = answer as Record<string, unknown>;
  return {
    active: status.active === true,
    startedAt: typeof status.startedAt === 'string' ? status.startedAt : null,
    movementsCount: typeof status.movementsCount === 'number' ? status.movementsCount : 0,
  };
}

export function elapsedSeconds(status: KeepAwakeStatus, now: number): number {
  if (!status.active || !status.startedAt) return 0;
  const started = Date.parse(status.startedAt);
  if (!Number.isFinite(started)) return 0;
  return Math.max(0, Math.floor((now - started) / 1000));
}

export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = String(whole % 60).padStart(2, '0');
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, '0')}:${rest}` : `${minutes}:${rest}`;
}
