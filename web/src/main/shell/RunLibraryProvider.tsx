// Puts the run context above the views, fed by the page's macro library and its run settings; hands the run
// controller's time stamps to the application state, which saves them, and takes the restored ones back.
import type { ComponentChildren } from 'preact';
import { useEffect } from 'preact/hooks';
import { flattenGroups } from '../macros/flatten';
import type { MacroStep } from '../macros/macro_model';
import { useMacroLibrary } from '../macros/MacroLibraryProvider';
import type { FlattenSteps } from '../shared/macro_seam';
import { pageRunServices } from '../shared/run_page_services';
import { RunProvider, useRuns } from '../shared/RunContext';

const flatten: FlattenSteps = (steps) => flattenGroups(steps as MacroStep[]);

function RunTimestampSync() {
  const { appState, setLastRunTimestamp, setNextRunTimestamp } = useMacroLibrary();
  const { controller } = useRuns();
  setLastRunTimestamp.current = controller.setLastRunTimestamp;
  setNextRunTimestamp.current = controller.setNextRunTimestamp;
  const { lastRunTimestamp, nextRunTimestamp } = controller;
  const { syncExternalState } = appState;
  useEffect(() => {
    syncExternalState({ lastRunTimestamp, nextRunTimestamp });
  }, [syncExternalState, lastRunTimestamp, nextRunTimestamp]);
  return null;
}

export function RunLibraryProvider({ children }: { children?: ComponentChildren }) {
  const { manager, appState } = useMacroLibrary();
  return (
    <RunProvider macros={manager.macros} settings={appState} flatten={flatten} services={pageRunServices}>
      <RunTimestampSync />
      {children}
    </RunProvider>
  );
}
