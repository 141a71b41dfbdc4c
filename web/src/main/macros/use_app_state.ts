// The app-state keeper: loads the library and the run settings once, holds the run settings, and saves the whole
// state after every change (at once for a new library list, 400 ms after a burst of settings edits). Nothing is
// saved until a load has succeeded; a failed load can be retried and keeps what the user made meanwhile.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { MutableRef } from 'preact/hooks';
import { failureText, invoke, invokeWithArgsParts, keepTexts } from '../../bridge';
import {
  DEFAULT_RUN_SETTINGS,
  mergeLoadedMacros,
  readLoadedState,
  SaveScheduler,
  type RunSettings,
} from './app_state';
import type { MacroItem } from './macro_model';
import { prepareSavedStateText, savedStateArgsParts } from './saved_state_text';
import { errorToast, logger, persistenceLogger } from './page_services';
import { normalizeTimeText, readCountdownInput } from '../shared/time_text';

export type MacroListUpdate = MacroItem[] | ((current: MacroItem[]) => MacroItem[]);

export interface AppStateInputs {
  setMacros: (update: MacroListUpdate) => void;
  // Filled by the run controller with its setters; loading hands the restored time stamps through them.
  setLastRunTimestamp: MutableRef<((value: number) => void) | null>;
  setNextRunTimestamp: MutableRef<((value: number) => void) | null>;
  now?: () => number;
  random?: () => number;
}

export interface ExternalState {
  macros?: MacroItem[];
  lastRunTimestamp?: number | null;
  nextRunTimestamp?: number | null;
}

// User-timing marks that the page benchmark reads: the load answer's arrival and each save handed to the bridge.
export const LOAD_ANSWER_MARK = 'pelliquart:app-state-load-answer';
export const SAVE_SENT_MARK = 'pelliquart:app-state-save-sent';

// How long the preparation of a loaded library's texts waits for a frame before it starts without one.
const PREPARE_FALLBACK_MS = 250;

export const LOAD_FAILED_TITLE = 'Failed to load saved state. Your macros are safe but settings may need reconfiguration.';

interface Snapshot extends RunSettings {
  macros: MacroItem[] | undefined;
  lastRunTimestamp: number | null;
  nextRunTimestamp: number | null;
}

export function useAppState({ setMacros, setLastRunTimestamp, setNextRunTimestamp, now = Date.now, random = Math.random }: AppStateInputs) {
  const [runDuration, setRunDuration] = useState(DEFAULT_RUN_SETTINGS.runDuration);
  const [interactionInterval, setInteractionInterval] = useState(DEFAULT_RUN_SETTINGS.interactionInterval);
  const [countdownSeconds, setCountdownSeconds] = useState(DEFAULT_RUN_SETTINGS.countdownSeconds);
  const [randomInteractions, setRandomInteractions] = useState(DEFAULT_RUN_SETTINGS.randomInteractions);
  const [notificationsEnabled, setNotificationsEnabled] = useState(DEFAULT_RUN_SETTINGS.notificationsEnabled);
  const [ringSeed, setRingSeed] = useState(() => random());
  const [isStateLoaded, setIsStateLoaded] = useState(false);
  const [loadFailed, setLoadFailed] = useState(false);

  const settings: RunSettings = { runDuration, interactionInterval, countdownSeconds, randomInteractions, notificationsEnabled };
  const latest = useRef<Snapshot>({ ...settings, macros: undefined, lastRunTimestamp: null, nextRunTimestamp: null });
  Object.assign(latest.current, settings);
  const persisted = useRef<Snapshot | null>(null);
  const alive = useRef(true);

  // A save goes out in the task that asked for it: never after a frame, since a hidden window paints none and a
  // save waiting for one is lost when the application quits from the tray. The text of an unchanged macro is
  // kept from the previous save, so a library edit costs one macro's serialisation. Saves asked for within one
  // task are one save.
  const saveQueued = useRef(false);
  // Callers waiting for the answer to the next save that goes out (the editor's Save and Delete): null when the
  // store kept it, else the failure's text.
  const saveWaiters = useRef<((failure: string | null) => void)[]>([]);
  const stopPreparing = useRef<() => void>(() => {});
  const sendSave = useCallback(() => {
    saveQueued.current = false;
    if (!alive.current) return;
    const waiting = saveWaiters.current.splice(0);
    const state = latest.current;
    const macros = state.macros ?? [];
    persistenceLogger.debug('Saving app state', { macroCount: macros.length });
    let sent: Promise<unknown>;
    try {
      sent = invokeWithArgsParts('save_app_state', savedStateArgsParts(macros, state, state.lastRunTimestamp, state.nextRunTimestamp));
    } catch (reason) {
      // A library that cannot be written as JSON fails as the bridge's own serialisation would: as a failed save.
      sent = Promise.reject(reason);
    }
    performance.mark(SAVE_SENT_MARK);
    sent.then(
      () => {
        persistenceLogger.info('App state saved successfully to database');
        waiting.forEach((answered) => answered(null));
      },
      (reason) => {
        const failure = failureText(reason);
        persistenceLogger.error('Failed to save app state to database', { error: failure });
        waiting.forEach((answered) => answered(failure));
      },
    );
  }, []);
  const save = useCallback(() => {
    if (saveQueued.current) return;
    saveQueued.current = true;
    queueMicrotask(sendSave);
  }, [sendSave]);

  const scheduler = useMemo(
    () =>
      new SaveScheduler({
        save,
        setTimer: (callback, ms) => setTimeout(callback, ms),
        clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
        log: persistenceLogger,
      }),
    [save],
  );

  const schedulePersist = useCallback((immediate = false) => scheduler.schedule(immediate), [scheduler]);

  // Settles when the store has answered the next save, with the failure's text when it refused it; at once with
  // null while nothing can be saved (the page keeps the change and saves it once a load succeeds). A save that
  // has not been answered is never taken for kept, however long the store takes.
  const whenSaved = useCallback(
    () =>
      new Promise<string | null>((resolve) => {
        if (!alive.current || !scheduler.canSave) return resolve(null);
        saveWaiters.current.push(resolve);
      }),
    [scheduler],
  );

  // Compares what is saved with what was last seen; a different library list saves at once.
  const checkForChanges = useCallback(() => {
    if (!alive.current || !scheduler.canSave) return;
    const current = latest.current;
    const previous = persisted.current;
    persisted.current = { ...current };
    if (!previous) return schedulePersist(true);
    const keys = Object.keys(current) as (keyof Snapshot)[];
    if (!keys.some((key) => current[key] !== previous[key])) return;
    schedulePersist(current.macros !== previous.macros);
  }, [scheduler, schedulePersist]);

  const checkQueued = useRef(false);
  const syncExternalState = useCallback(
    (external: ExternalState) => {
      if (external.macros !== undefined) latest.current.macros = external.macros;
      if (external.lastRunTimestamp !== undefined) latest.current.lastRunTimestamp = external.lastRunTimestamp;
      if (external.nextRunTimestamp !== undefined) latest.current.nextRunTimestamp = external.nextRunTimestamp;
      if (checkQueued.current) return;
      checkQueued.current = true;
      queueMicrotask(() => {
        checkQueued.current = false;
        checkForChanges();
      });
    },
    [checkForChanges],
  );

  useEffect(() => checkForChanges());

  const load = useCallback(async () => {
    let answer: unknown;
    try {
      answer = await invoke('load_app_state');
    } catch (reason) {
      if (!alive.current) return;
      logger.error('Failed to load app state', { error: failureText(reason) });
      errorToast(LOAD_FAILED_TITLE);
      setLoadFailed(true);
      setIsStateLoaded(true);
      return;
    }
    if (!alive.current) return;
    performance.mark(LOAD_ANSWER_MARK);
    const loaded = readLoadedState(answer, now());
    persisted.current = null;
    if (loaded) {
      const macros = mergeLoadedMacros(loaded.macros, latest.current.macros ?? []);
      setMacros(macros);
      setRunDuration(loaded.settings.runDuration);
      setInteractionInterval(loaded.settings.interactionInterval);
      setRandomInteractions(loaded.settings.randomInteractions);
      setNotificationsEnabled(loaded.settings.notificationsEnabled);
      setCountdownSeconds(loaded.settings.countdownSeconds);
      latest.current.lastRunTimestamp = loaded.lastRunTimestamp;
      latest.current.nextRunTimestamp = loaded.nextRunTimestamp;
      setLastRunTimestamp.current?.(loaded.lastRunTimestamp);
      setNextRunTimestamp.current?.(loaded.nextRunTimestamp);
      if (loaded.settings.randomInteractions) setRingSeed(random());
      Object.assign(latest.current, loaded.settings, { macros });
      // What was just loaded is what is stored: saving it back would only freeze the page while a large library
      // is serialised. Macros made on the page before the answer arrived are saved at once.
      if (macros.length === loaded.macros.length) persisted.current = { ...latest.current };
      stopPreparing.current();
      // The lists' texts are prepared after the frame that shows the loaded library, so that frame is not held
      // back; a window that paints no frame (a hidden one) starts a little later all the same.
      let started = false;
      const begin = () => {
        if (started) return;
        started = true;
        clearTimeout(fallback);
        stopPreparing.current = prepareSavedStateText(macros, undefined, (texts) => keepTexts(texts).catch(() => undefined));
      };
      const frame = requestAnimationFrame(() => setTimeout(begin, 0));
      const fallback = setTimeout(begin, PREPARE_FALLBACK_MS);
      stopPreparing.current = () => {
        started = true;
        cancelAnimationFrame(frame);
        clearTimeout(fallback);
      };
    }
    scheduler.markLoaded();
    setLoadFailed(false);
    setIsStateLoaded(true);
  }, [scheduler]);

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
      stopPreparing.current();
      scheduler.dispose();
    };
  }, [load, scheduler]);

  return {
    runDuration,
    interactionInterval,
    countdownSeconds,
    randomInteractions,
    notificationsEnabled,
    ringSeed,
    setRunDuration,
    setInteractionInterval,
    setCountdownSeconds,
    setRandomInteractions,
    setNotificationsEnabled,
    setRingSeed,
    isStateLoaded,
    loadFailed,
    retryLoad: load,
    handleRunDurationChange: (text: string) => setRunDuration(normalizeTimeText(text)),
    handleInteractionIntervalChange: (text: string) => setInteractionInterval(normalizeTimeText(text)),
    handleCountdownInput: (value: unknown) => setCountdownSeconds(readCountdownInput(value)),
    syncExternalState,
    schedulePersist,
    whenSaved,
  };
}

export type AppState = ReturnType<typeof useAppState>;
