// `StartupProvider` and `useStartup`: the engine's latest status on the page, and the start-up sequence that runs
// each time the provider mounts (page load, or the error boundary's retry).
import type { ComponentChildren } from 'preact';
import { createContext } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { invoke } from '../../bridge';
import type { AutomationStatus } from '../../contracts';
import { frontendLogger } from '../services/page_logger';
import { needsPermissionsFor, runStartupSequence } from './startup_sequence';

export interface StartupState {
  status: AutomationStatus | null;
  needsPermissions: boolean;
  checkStatus(): Promise<AutomationStatus | null>;
}

const StartupContext = createContext<StartupState | null>(null);

export function StartupProvider({ children }: { children?: ComponentChildren }) {
  const [status, setStatus] = useState<AutomationStatus | null>(null);
  const mounted = useRef(true);

  const keep = useCallback((next: AutomationStatus) => {
    if (mounted.current) setStatus(next);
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

  const value = useMemo(
    () => ({ status, needsPermissions: needsPermissionsFor(status), checkStatus }),
    [status, checkStatus],
  );
  return <StartupContext.Provider value={value}>{children}</StartupContext.Provider>;
}

export function useStartup(): StartupState {
  const state = useContext(StartupContext);
  if (!state) throw new Error('useStartup must be used within a StartupProvider');
  return state;
}
