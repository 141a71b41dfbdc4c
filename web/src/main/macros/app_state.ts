// The application state as the page loads and saves it: reading the load answer, building the saved record, and
// the save scheduler. Pure: time, randomness, timers and the save itself come from the caller.
import type { AppStateRecord, MacroRecord } from '../../contracts';
import { libraryToRecords, macroFromRecord, renumberMacros, type MacroItem } from './macro_model';
import { normalizeTimeText, readStoredCountdown, timeTextToSeconds } from '../shared/time_text';

export interface RunSettings {
  runDuration: string;
  interactionInterval: string;
  countdownSeconds: number;
  randomInteractions: boolean;
  notificationsEnabled: boolean;
}

export const DEFAULT_RUN_SETTINGS: RunSettings = {
  runDuration: '07:00:00',
  interactionInterval: '00:30:00',
  countdownSeconds: 5,
  randomInteractions: true,
  notificationsEnabled: true,
};

export interface LoadedState {
  macros: MacroItem[];
  settings: RunSettings;
  lastRunTimestamp: number;
  nextRunTimestamp: number;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Macros without events and without steps are dropped; the rest numbered by their stored order. The answer was
// parsed for this page alone, so the library takes its lists without copying them.
export function macrosFromAnswer(macros: unknown): MacroItem[] {
  if (!Array.isArray(macros)) return [];
  const items = macros
    .filter(isRecord)
    .map((record) => macroFromRecord(record as unknown as MacroRecord, true))
    .filter((macro) => macro.rawEvents !== undefined || macro.groupedEvents !== undefined);
  return renumberMacros(items);
}

// An empty answer gives null: nothing to apply.
export function readLoadedState(answer: unknown, now: number): LoadedState | null {
  if (!isRecord(answer)) return null;
  const stored = isRecord(answer.settings) ? answer.settings : {};
  const text = (value: unknown, fallback: string) => normalizeTimeText(typeof value === 'string' ? value : fallback);
  const settings: RunSettings = {
    runDuration: text(stored.runDuration, DEFAULT_RUN_SETTINGS.runDuration),
    interactionInterval: text(stored.interactionInterval, DEFAULT_RUN_SETTINGS.interactionInterval),
    randomInteractions: 'randomInteractions' in stored ? Boolean(stored.randomInteractions) : true,
    notificationsEnabled: 'notificationsEnabled' in stored ? Boolean(stored.notificationsEnabled) : true,
    countdownSeconds: readStoredCountdown(stored.countdownSecs),
  };
  const intervalMs = Math.max(1, timeTextToSeconds(settings.interactionInterval)) * 1000;
  const timestamp = (value: unknown, fallback: number) =>
    typeof value === 'number' && Number.isFinite(value) ? value : fallback;
  return {
    macros: macrosFromAnswer(answer.macros),
    settings,
    lastRunTimestamp: timestamp(stored.lastRunTimestamp, now - intervalMs),
    nextRunTimestamp: timestamp(stored.nextRunTimestamp, now + intervalMs),
  };
}

// Macros made on the page before the stored library arrived are kept after it, so a late or retried load loses
// nothing the user made meanwhile.
export function mergeLoadedMacros(loaded: readonly MacroItem[], onPage: readonly MacroItem[]): MacroItem[] {
  const storedIds = new Set(loaded.map((macro) => macro.id));
  const extra = renumberMacros(onPage.filter((macro) => !storedIds.has(macro.id)));
  return [...loaded, ...extra.map((macro, index) => ({ ...macro, order: loaded.length + index }))];
}

// The record that `save_app_state` receives. It shares the library's lists: the bridge serialises it at once.
export function buildSavedState(
  macros: readonly MacroItem[],
  settings: RunSettings,
  lastRunTimestamp: number | null,
  nextRunTimestamp: number | null,
): AppStateRecord {
  return {
    macros: libraryToRecords(macros, true),
    settings: {
      runDuration: settings.runDuration,
      interactionInterval: settings.interactionInterval,
      randomInteractions: settings.randomInteractions,
      notificationsEnabled: settings.notificationsEnabled,
      countdownSecs: settings.countdownSeconds,
      lastRunTimestamp: lastRunTimestamp ?? null,
      nextRunTimestamp: nextRunTimestamp ?? null,
    },
    window: null,
  };
}

export interface PersistLog {
  debug(message: string, context?: Record<string, unknown>): void;
  info(message: string, context?: Record<string, unknown>): void;
}

export interface SaveSchedulerDeps {
  save: () => void;
  setTimer: (callback: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  log: PersistLog;
}

export const SAVE_DEBOUNCE_MS = 400;

// Debounces saves: a burst of settings edits becomes one save 400 ms after the last; an immediate save cancels a
// pending one. Nothing is saved before a load has succeeded, so a failed load never overwrites the stored library
// with the page's empty defaults.
export class SaveScheduler {
  private timer: unknown = null;
  private loaded = false;

  constructor(private readonly deps: SaveSchedulerDeps) {}

  get canSave(): boolean {
    return this.loaded;
  }

  markLoaded(): void {
    this.loaded = true;
  }

  schedule(immediate = false): void {
    if (!this.loaded) {
      this.deps.log.debug('Skipping persist schedule - state not loaded yet');
      return;
    }
    this.cancel('Clearing existing save timer');
    if (immediate) {
      this.deps.log.info('Executing immediate app state persistence');
      this.deps.save();
      return;
    }
    this.deps.log.info(`Scheduling app state persistence in ${SAVE_DEBOUNCE_MS}ms`);
    this.timer = this.deps.setTimer(() => {
      this.timer = null;
      this.deps.log.info('Executing scheduled app state persistence');
      this.deps.save();
    }, SAVE_DEBOUNCE_MS);
  }

  private cancel(message?: string): void {
    if (this.timer === null) return;
    if (message) this.deps.log.info(message);
    this.deps.clearTimer(this.timer);
    this.timer = null;
  }

  dispose(): void {
    this.cancel();
    this.loaded = false;
  }
}
