// The preferences record as the page keeps it: the defaults, the record a change saves, and the bounds of the
// controls. Pure.

export type ThemeChoice = 'light' | 'dark' | 'system';

export interface SmartActions {
  enabled: boolean;
  windowControlOnStateMatch: string;
  dockOnRunning: string;
  dockOnFocused: string;
  toggleOnStateMatch: string;
  menuOnDisabled: string;
}

export interface AppPreferences {
  theme: ThemeChoice | string;
  enableElementDetection: boolean;
  elementFindTimeout: number;
  fallbackToCoordinates: boolean;
  smartActions: SmartActions;
  showRunNotifications: boolean;
  notificationLeadMinutes: number;
  showScheduleWarning: boolean;
  showMiniPlayer: boolean;
  keystrokeGroupingThreshold: number;
}

export const PREFERENCE_DEFAULTS: AppPreferences = {
  theme: 'system',
  enableElementDetection: true,
  elementFindTimeout: 5,
  fallbackToCoordinates: true,
  smartActions: {
    enabled: true,
    windowControlOnStateMatch: 'skip',
    dockOnRunning: 'focus',
    dockOnFocused: 'skip',
    toggleOnStateMatch: 'skip',
    menuOnDisabled: 'skip_warn',
  },
  showRunNotifications: true,
  notificationLeadMinutes: 2,
  showScheduleWarning: true,
  showMiniPlayer: true,
  keystrokeGroupingThreshold: 0.5,
};

// What a change saves: the defaults, overlaid by what is cached, overlaid by the one changed key.
export function preferencesWith<K extends keyof AppPreferences>(
  cached: Partial<AppPreferences> | null | undefined,
  key: K,
  value: AppPreferences[K],
): AppPreferences {
  return { ...PREFERENCE_DEFAULTS, ...(cached ?? {}), [key]: value };
}

// The shown value of a key: the cached one, else the default.
export function shownPreferences(cached: Partial<AppPreferences> | null | undefined): AppPreferences {
  return { ...PREFERENCE_DEFAULTS, ...(cached ?? {}) };
}

export function smartActionsWith(
  cached: Partial<AppPreferences> | null | undefined,
  member: keyof SmartActions,
  value: SmartActions[keyof SmartActions],
): AppPreferences {
  const current = shownPreferences(cached).smartActions;
  return preferencesWith(cached, 'smartActions', { ...current, [member]: value });
}

// The lead-time field: a text that is no number saves nothing; a number is held to 0..30 whole minutes.
export function leadMinutesFromInput(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  if (!Number.isFinite(value)) return null;
  return Math.min(30, Math.max(0, Math.round(value)));
}

export function groupingFromSlider(value: number): number {
  return Math.round(value * 10) / 10;
}

// The scheduler's reminder lead time: 2 while the preferences are not loaded or lack it.
export function leadMinutes(cached: Partial<AppPreferences> | null | undefined): number {
  const value = cached?.notificationLeadMinutes;
  return typeof value === 'number' && Number.isFinite(value) ? Math.min(30, Math.max(0, value)) : 2;
}

export type ChoiceList = readonly (readonly [string, string])[];

export const SMART_ACTION_CHOICES: Record<Exclude<keyof SmartActions, 'enabled'>, ChoiceList> = {
  windowControlOnStateMatch: [
    ['skip', 'Skip action'],
    ['restore', 'Restore first'],
    ['force', 'Force click'],
    ['error', 'Stop with error'],
  ],
  dockOnRunning: [
    ['focus', 'Focus window'],
    ['relaunch', 'Relaunch app'],
    ['skip', 'Skip action'],
  ],
  dockOnFocused: [
    ['skip', 'Skip action'],
    ['relaunch', 'Relaunch app'],
  ],
  toggleOnStateMatch: [
    ['skip', 'Skip action'],
    ['force', 'Force click'],
  ],
  menuOnDisabled: [
    ['skip_warn', 'Skip with warning'],
    ['wait', 'Wait for enabled'],
    ['error', 'Stop with error'],
  ],
};

export const PANES = [
  ['general', 'General'],
  ['recording', 'Recording'],
  ['appearance', 'Appearance'],
  ['updates', 'Updates'],
  ['advanced', 'Advanced'],
] as const;

export function paneName(id: string): string {
  return PANES.find(([pane]) => pane === id)?.[1] ?? 'General';
}

export function timeoutLabel(seconds: number): string {
  return `${seconds} second${seconds > 1 ? 's' : ''}`;
}
