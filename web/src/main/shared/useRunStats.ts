// The dashboard's two figures from the run history; marked stale by the run control after every run.
import { useQuery } from '@tanstack/preact-query';
import type { Bridge } from '../../bridge';

export const RUN_HISTORY_QUERY_ROOT = 'run-history';
export const RUN_STATS_QUERY_KEY = [RUN_HISTORY_QUERY_ROOT, 'stats'] as const;

export interface RunStats {
  totalRuns: number;
  runsToday: number;
  timeSavedMinutes: number;
  // Of today's runs, those that completed with every click played.
  successfulRunsToday: number;
}

const NO_STATS: RunStats = { totalRuns: 0, runsToday: 0, timeSavedMinutes: 0, successfulRunsToday: 0 };

export function useRunStats(invoke: Bridge['invoke'], logError: (message: string, error?: unknown) => void): RunStats {
  const query = useQuery({
    queryKey: RUN_STATS_QUERY_KEY,
    queryFn: async () => {
      try {
        return { ...NO_STATS, ...(await invoke<Partial<RunStats>>('get_run_stats')) };
      } catch (error) {
        logError('Failed to load run stats', error);
        return NO_STATS;
      }
    },
    staleTime: 30_000,
    gcTime: 5 * 60_000,
  });
  return query.data ?? NO_STATS;
}
