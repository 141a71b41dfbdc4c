// The page's run-history queries; the dashboard's statistics share their cache root.
import { useMutation, useQuery, useQueryClient } from '@tanstack/preact-query';
import { invoke } from '../../bridge';
import { RUN_HISTORY_QUERY_ROOT } from '../shared/useRunStats';
import { frontendLogger } from '../services/page_logger';
import { error as errorToast } from '../services/toasts';
import { fromStored, type RunHistoryEntry, type StoredRunHistoryEntry } from './activity_model';

export async function loadRunHistory(limit: number): Promise<RunHistoryEntry[]> {
  try {
    const stored = await invoke<StoredRunHistoryEntry[]>('get_run_history', { limit });
    return (Array.isArray(stored) ? stored : []).map(fromStored);
  } catch (failure) {
    frontendLogger.error('Failed to load run history', { error: String(failure) });
    return [];
  }
}

export function useRunHistory(limit = 20) {
  return useQuery({
    queryKey: [RUN_HISTORY_QUERY_ROOT, 'list', limit],
    queryFn: () => loadRunHistory(limit),
    staleTime: 30_000,
    gcTime: 5 * 60_000,
  });
}

export function useClearRunHistory() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: () => invoke('clear_run_history'),
    onSuccess: () => client.invalidateQueries({ queryKey: [RUN_HISTORY_QUERY_ROOT] }),
    onError: (failure) => {
      frontendLogger.error('Failed to clear run history', { error: String(failure) });
      const message = failure instanceof Error ? failure.message : typeof failure === 'string' && failure ? failure : 'Unknown error occurred';
      errorToast('Failed to clear run history', message);
    },
  });
}
