// The main page's one query cache: answers of read commands by key. No refetch on focus (the window's focus says
// nothing about the back end's data), one retry a second after a failure, fresh for 5 minutes, dropped 10
// minutes after its last reader goes.
import { QueryClient } from '@tanstack/preact-query';

export const QUERY_RETRY_DELAY_MS = 1000;
export const QUERY_STALE_MS = 5 * 60 * 1000;
export const QUERY_DROP_MS = 10 * 60 * 1000;

// Keys shared by more than one owner.
export const PREFERENCES_QUERY_KEY = ['preferences'] as const;
// The one save of the preferences: the theme waits for it to settle before following the stored theme again.
export const PREFERENCES_SAVE_KEY = ['preferences', 'save'] as const;

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        refetchOnWindowFocus: false,
        retry: 1,
        retryDelay: QUERY_RETRY_DELAY_MS,
        staleTime: QUERY_STALE_MS,
        gcTime: QUERY_DROP_MS,
      },
      mutations: {
        retry: 1,
        retryDelay: QUERY_RETRY_DELAY_MS,
      },
    },
  });
}

export const queryClient = createQueryClient();
