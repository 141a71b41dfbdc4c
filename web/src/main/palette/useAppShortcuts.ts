// The page's key presses for the palette, the preferences and the run, with the latest run state and actions.
// They belong to the main window: while any modal is open they do nothing, as the window behind it is inert.
import { useEffect, useRef } from 'preact/hooks';
import { anyModalOpen } from '../components/modal_stack';
import { useRuns } from '../shared/RunContext';
import { useAppActions } from '../services/app_actions';
import { uiStore } from '../services/ui_store';
import { shortcutFor } from './shortcuts';

export function useAppShortcuts(): void {
  const { controller } = useRuns();
  const actions = useAppActions();
  const latest = useRef({ controller, actions });
  latest.current = { controller, actions };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (anyModalOpen()) return;
      const { controller: run, actions: app } = latest.current;
      const action = shortcutFor(event, run.runState);
      if (action === null) return;
      event.preventDefault();
      switch (action) {
        case 'palette':
          uiStore.toggleCommandPalette();
          break;
        case 'preferences':
          app.openPreferences();
          break;
        case 'start':
          // The start confirmation opens, as a click on the start button does.
          run.setShowStartConfirmDialog(true);
          break;
        case 'stop':
          void run.handleStopRun();
          break;
        case 'pause':
          run.handleCtaClick();
          break;
        case 'resume':
          void run.handleResumeRun();
          break;
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
