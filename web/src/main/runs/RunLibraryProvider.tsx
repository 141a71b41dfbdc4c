// Puts the run context above the views, fed by the page's macro library and run settings.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import type { RunnableMacro } from './macro_seam';
import { pageRunServices } from './page_services';
import { RunProvider, type RunSettingsState } from './RunContext';

// Stand-in for the application state until the macro library's keeper is composed here: the defaults, an empty
// library and nothing stored.
function useStandInRunSettings(): RunSettingsState {
  const [runDuration, setRunDuration] = useState('07:00:00');
  const [interactionInterval, setInteractionInterval] = useState('00:30:00');
  const [countdownSeconds, setCountdownSeconds] = useState(5);
  const [randomInteractions, setRandomInteractions] = useState(true);
  const [notificationsEnabled, setNotificationsEnabled] = useState(true);
  const [ringSeed, setRingSeed] = useState(() => Math.random());
  return {
    runDuration,
    interactionInterval,
    countdownSeconds,
    randomInteractions,
    notificationsEnabled,
    ringSeed,
    isStateLoaded: true,
    setRingSeed,
    setRandomInteractions,
    setNotificationsEnabled,
    handleRunDurationChange: setRunDuration,
    handleInteractionIntervalChange: setInteractionInterval,
    handleCountdownInput: (value) => setCountdownSeconds(Number(value) || 0),
  };
}

const NO_MACROS: RunnableMacro[] = [];

export function RunLibraryProvider({ children }: { children?: ComponentChildren }) {
  const settings = useStandInRunSettings();
  return (
    <RunProvider macros={NO_MACROS} settings={settings} flatten={(steps) => steps} services={pageRunServices}>
      {children}
    </RunProvider>
  );
}
