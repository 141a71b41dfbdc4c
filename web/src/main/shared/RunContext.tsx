// The page-wide run state: the planned sequence, the run controller and the mini-player sync, composed once
// above the views so a run is followed whichever view is shown. Views read it through `useRuns`.
import { createContext, type ComponentChildren } from 'preact';
import { useContext, useRef } from 'preact/hooks';
import { useMiniPlayerSync } from './useMiniPlayerSync';
import { preferencesWith } from './preferences_model';
import { usePreferences, useSavePreferences } from './preferences_queries';
import { useShell } from './shell_context';
import type { FlattenSteps, RunnableMacro } from './macro_seam';
import { isUnderWay } from './run_state';
import type { RunSequence } from './run_sequence';
import type { RunServices } from './run_services';
import { useRunController, type RunController } from './useRunController';
import { useRunSequence } from './useRunSequence';

// The run settings with their handlers, as the application state keeps them.
export interface RunSettingsState {
  runDuration: string;
  interactionInterval: string;
  countdownSeconds: number;
  randomInteractions: boolean;
  notificationsEnabled: boolean;
  ringSeed: number;
  isStateLoaded: boolean;
  setRingSeed(seed: number): void;
  setRandomInteractions(on: boolean): void;
  setNotificationsEnabled(on: boolean): void;
  handleRunDurationChange(text: string): void;
  handleInteractionIntervalChange(text: string): void;
  handleCountdownInput(value: unknown): void;
}

export interface RunPage {
  macros: readonly RunnableMacro[];
  controller: RunController;
  sequence: RunSequence<RunnableMacro>;
  settings: RunSettingsState;
  services: RunServices;
  showMiniPlayer: boolean;
  handleToggleMiniPlayer(on: boolean): void;
}

export const RunContext = createContext<RunPage | null>(null);

export function useRuns(): RunPage {
  const page = useContext(RunContext);
  if (!page) throw new Error('useRuns must be used within RunProvider');
  return page;
}

// Whether a run counts down, plays, is paused or waits between its macros. A part shown where the page runs
// nothing (outside the run context) sees no run.
export function useRunUnderWay(): boolean {
  const page = useContext(RunContext);
  return page !== null && isUnderWay(page.controller.runState);
}

export interface RunProviderProps {
  macros: readonly RunnableMacro[];
  settings: RunSettingsState;
  flatten: FlattenSteps;
  services: RunServices;
  children?: ComponentChildren;
}

export function RunProvider({ macros, settings, flatten, services, children }: RunProviderProps) {
  const { pendingAction, setPendingAction } = useShell();
  const sequence = useRunSequence({
    macros,
    runDuration: settings.runDuration,
    interactionInterval: settings.interactionInterval,
    randomInteractions: settings.randomInteractions,
    ringSeed: settings.ringSeed,
    setRingSeed: settings.setRingSeed,
  });
  const current = useRef(sequence.macroSequence);
  current.current = sequence.macroSequence;

  const controller = useRunController({
    settings,
    pendingAction,
    setPendingAction,
    getRunnableSequence: () => current.current,
    flatten,
    services,
  });

  const miniPlayer = useMiniPlayerPreference(settings.isStateLoaded, services);
  return (
    <RunContext.Provider value={{ macros, controller, sequence, settings, services, ...miniPlayer }}>{children}</RunContext.Provider>
  );
}

// The mini player follows the preference `showMiniPlayer`, read and saved like every other preference: one
// reader of the cached preferences, and the one save with its defaults, toast and retry.
export function useMiniPlayerPreference(isStateLoaded: boolean, services: Pick<RunServices, 'invoke' | 'listen' | 'logError'>) {
  const preferences = usePreferences();
  const save = useSavePreferences();
  return useMiniPlayerSync({
    isStateLoaded,
    preferences: preferences.data ?? undefined,
    saveShowMiniPlayer: (flag) => save.mutate(preferencesWith(preferences.data ?? null, 'showMiniPlayer', flag)),
    invoke: services.invoke,
    listen: services.listen,
    logError: services.logError,
  });
}
