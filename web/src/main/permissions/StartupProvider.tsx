// `StartupProvider` and `useStartup`: whether the engine's latest status lacks the Accessibility permission, and the
// start-up sequence that runs each time the provider mounts (page load, or the error boundary's retry).
import type { ComponentChildren } from 'preact';
import { createContext } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { invoke } from '../../bridge';
import type { AutomationStatus } from '../../contracts';
import { frontendLogger } from '../services/page_logger';
import { needsPermissionsFor, runStartupSequence } from './startup_sequence';

export interface StartupState {
  needsPermissions: boolean;
  checkStatus(): Promise<AutomationStatus | null>;
}

const StartupContext = createContext<StartupState | null>(null);

export function StartupProvider({ children }: { children?: ComponentChildren }) {
  // Only the permission's answer is kept: the whole window hangs below this provider, and each status answer is a
  // new object, so holding the status itself would render the window again for every answer that changes nothing.
  const [needsPermissions, setNeedsPermissions] = useState(false);
  const mounted = useRef(true);

  const keep = useCallback((next: AutomationStatus) => {
    if (mounted.current) setNeedsPermissions(needsPermissionsFor(next));
  }, []);

  const checkStatus = useCallback(async () => {
    try {
      const answer = await invoke<AutomationStatus>('get_automation_status');
      keep(answer);
      return answer;
    } catch (error) {
      frontendLogger.error('Failed to get automation status', { error: String(error) });
      return null;
    }
  }, [keep]);

  useEffect(() => {
    mounted.current = true;
    void runStartupSequence({
      checkStatus,
      initialize: () => invoke<AutomationStatus>('initialize_automation_engine'),
      setStatus: keep,
      logError: (message, context) => frontendLogger.error(message, context),
    });
    return () => {
      mounted.current = false;
    };
  }, [checkStatus, keep]);

  const value = useMemo(() => ({ needsPermissions, checkStatus }), [needsPermissions, checkStatus]);
  return <StartupContext.Provider value={value}>{children}</StartupContext.Provider>;
}

export function useStartup(): StartupState {
  const state = useContext(StartupContext);
  if (!state) throw new Error('useStartup must be used within a StartupProvider');
  return state;
}
