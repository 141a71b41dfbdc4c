// The page-wide run state: the planned sequence, the run controller and the mini-player sync, composed once
// above the views so a run is followed whichever view is shown. Views read it through `useRuns`.
import { useQuery } from '@tanstack/preact-query';
import { createContext, type ComponentChildren } from 'preact';
import { useContext, useRef } from 'preact/hooks';
import { failureText } from '../../bridge';
import { useMiniPlayerSync, type Preferences } from './useMiniPlayerSync';
import { PREFERENCES_QUERY_KEY, queryClient } from '../services/query_client';
import { useShell } from './shell_context';
import type { FlattenSteps, RunnableMacro } from './macro_seam';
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

const RunContext = createContext<RunPage | null>(null);

export function useRuns(): RunPage {
  const page = useContext(RunContext);
  if (!page) throw new Error('useRuns must be used within RunProvider');
  return page;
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

  const preferences = useQuery({
    queryKey: PREFERENCES_QUERY_KEY,
    queryFn: () => services.invoke<Preferences>('load_preferences'),
  });
  const miniPlayer = useMiniPlayerSync({
    isStateLoaded: settings.isStateLoaded,
    preferences: preferences.data ?? undefined,
    savePreferences: (next) => {
      services
        .invoke('save_preferences', { preferences: next })
        .then(() => queryClient.setQueryData(PREFERENCES_QUERY_KEY, next))
        .catch((error) => services.notify('Failed to save preferences', failureText(error), 'error'));
    },
    invoke: services.invoke,
    listen: services.listen,
    logError: services.logError,
  });

  return (
    <RunContext.Provider value={{ macros, controller, sequence, settings, services, ...miniPlayer }}>{children}</RunContext.Provider>
  );
}
