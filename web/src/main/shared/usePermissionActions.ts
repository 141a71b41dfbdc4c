// The permission help's actions: checking again, showing where the running application lies, resetting its
// permission entry. Failures are logged only; the delayed re-checks run anyway.
import { useQuery } from '@tanstack/preact-query';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../../bridge';
import type { AppDiagnostics, AutomationStatus } from '../../contracts';
import { frontendLogger } from '../services/page_logger';

export const RESET_RECHECK_MS = 800;
export const DIAGNOSTICS_QUERY_KEY = ['permissions', 'diagnostics'] as const;
const DIAGNOSTICS_FRESH_MS = 60 * 1000;
const DIAGNOSTICS_DROP_MS = 5 * 60 * 1000;

async function loadDiagnostics(): Promise<AppDiagnostics | null> {
  try {
    return await invoke<AppDiagnostics>('get_app_diagnostics');
  } catch (error) {
    frontendLogger.warn('Failed to get app diagnostics', { error: String(error) });
    return null;
  }
}

export interface PermissionActions {
  isCheckingPermissions: boolean;
  appDiagnostics: AppDiagnostics | null;
  checkPermissions(): Promise<void>;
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
    handleRevealRunningApp,
    handleResetAccessibility,
  };
}
