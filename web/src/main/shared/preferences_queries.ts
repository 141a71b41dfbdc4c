// The cached preferences and the mutation that saves a whole record.
import { useMutation, useQuery, useQueryClient } from '@tanstack/preact-query';
import { invoke } from '../../bridge';
import { frontendLogger } from '../services/page_logger';
import { PREFERENCES_QUERY_KEY, PREFERENCES_SAVE_KEY } from '../services/query_client';
import { error as errorToast, success } from '../services/toasts';
import { PREFERENCE_DEFAULTS, type AppPreferences } from './preferences_model';

export async function loadPreferences(): Promise<AppPreferences> {
  try {
    return await invoke<AppPreferences>('load_preferences');
  } catch (failure) {
    frontendLogger.warn('Failed to load preferences, using defaults', { error: String(failure) });
    return PREFERENCE_DEFAULTS;
  }
}

// The one way the preferences are read; the theme provider reads them with it at page load.
export const preferencesQuery = { queryKey: PREFERENCES_QUERY_KEY, queryFn: loadPreferences };

export function usePreferences() {
  return useQuery(preferencesQuery);
}

export function useSavePreferences() {
  const client = useQueryClient();
  return useMutation({
    mutationKey: PREFERENCES_SAVE_KEY,
    mutationFn: async (preferences: AppPreferences) => {
      await invoke('save_preferences', { preferences });
      return preferences;
    },
    onSuccess: (saved) => {
      client.setQueryData(PREFERENCES_QUERY_KEY, saved);
      success('Preferences saved');
    },
    onError: (failure) => {
      frontendLogger.error('Failed to save preferences', { error: String(failure) });
      errorToast('Failed to save preferences', failure instanceof Error ? failure.message : 'Unknown error occurred');
    },
  });
}
