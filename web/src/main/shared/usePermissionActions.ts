// The permission help's actions: checking again, asking for the permission, showing where the running
// application lies, resetting its permission entry. Failures are logged only; the delayed re-checks run anyway.
import { useQuery } from '@tanstack/preact-query';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../../bridge';
import type { AppDiagnostics, AutomationStatus } from '../../contracts';
import { PERMISSION_RECHECK_MS } from '../../constants';
import { frontendLogger } from '../services/page_logger';

export const RESET_RECHECK_MS = 800;
export const ACCESSIBILITY_SETTINGS_URL =
  'x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility';
export const DIAGNOSTICS_QUERY_KEY = ['permissions', 'diagnostics'] as const;
const DIAGNOSTICS_FRESH_MS = 60 * 1000;
const DIAGNOSTICS_DROP_MS = 5 * 60 * 1000;

export const OPEN_URL = 'plugin:opener|open_url';

async function loadDiagnostics(): Promise<AppDiagnostics | null> {
  try {
    return await invoke<AppDiagnostics>('get_app_diagnostics');
  } catch (error) {
    frontendLogger.warn('Failed to get app diagnostics', { error: String(error) });
    return null;
  }
}

// Asks for the permission and opens the system's Accessibility settings; each step runs whatever the other did.
export async function askForAccessibility(): Promise<void> {
  try {
    await invoke('request_accessibility');
  } catch (error) {
    frontendLogger.error('Failed to request accessibility permission', { error: String(error) });
  }
  try {
    await invoke(OPEN_URL, { url: ACCESSIBILITY_SETTINGS_URL });
  } catch (error) {
    frontendLogger.error('Failed to open accessibility settings', { error: String(error) });
  }
}

export interface PermissionActions {
  isCheckingPermissions: boolean;
  appDiagnostics: AppDiagnostics | null;
  checkPermissions(): Promise<void>;
  handleRequestAccessibility(): Promise<void>;
  handleRevealRunningApp(): Promise<void>;
  handleResetAccessibility(): Promise<void>;
}

export function usePermissionActions({
  needsPermissions,
  checkStatus,
}: {
  needsPermissions: boolean;
  checkStatus: () => Promise<AutomationStatus | null>;
}): PermissionActions {
  const [isCheckingPermissions, setChecking] = useState(false);
  const diagnostics = useQuery({
    queryKey: DIAGNOSTICS_QUERY_KEY,
    queryFn: loadDiagnostics,
    staleTime: DIAGNOSTICS_FRESH_MS,
    gcTime: DIAGNOSTICS_DROP_MS,
  });
  const refetchDiagnostics = diagnostics.refetch;

  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    const pending = timers.current;
    return () => {
      mounted.current = false;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const checkPermissions = useCallback(async () => {
    setChecking(true);
    try {
      await checkStatus();
      await refetchDiagnostics();
    } finally {
      if (mounted.current) setChecking(false);
    }
  }, [checkStatus, refetchDiagnostics]);

  const later = useCallback(
    (ms: number) => {
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        void checkPermissions();
      }, ms);
      timers.current.add(timer);
    },
    [checkPermissions],
  );

  const handleRequestAccessibility = useCallback(async () => {
    await askForAccessibility();
    if (mounted.current) later(PERMISSION_RECHECK_MS);
  }, [later]);

  const handleRevealRunningApp = useCallback(async () => {
    try {
      await invoke('reveal_running_app_in_finder');
    } catch (error) {
      frontendLogger.error('Failed to show the running application', { error: String(error) });
    }
  }, []);

  const handleResetAccessibility = useCallback(async () => {
    try {
      await invoke('reset_accessibility_permissions');
    } catch (error) {
      frontendLogger.error('Failed to reset accessibility permissions', { error: String(error) });
    }
    if (mounted.current) later(RESET_RECHECK_MS);
  }, [later]);

  return {
    isCheckingPermissions,
    appDiagnostics: needsPermissions ? (diagnostics.data ?? null) : null,
    checkPermissions,
    handleRequestAccessibility,
    handleRevealRunningApp,
    handleResetAccessibility,
  };
}
