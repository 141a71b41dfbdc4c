// The run code's services as the main page provides them: the bridge, the toast list, the page logger and the
// query cache.
import { invoke, listen } from '../../bridge';
import { RUN_HISTORY_QUERY_ROOT } from './useRunStats';
import { frontendLogger } from '../services/page_logger';
import { queryClient } from '../services/query_client';
import { notify } from '../services/toasts';
import type { RunServices } from './run_services';

// A version-4 UUID from the page's random source; randomUUID needs a secure context the app's scheme may lack.
export function randomUuid(random: (bytes: Uint8Array) => Uint8Array = (bytes) => crypto.getRandomValues(bytes)): string {
  const bytes = random(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function logError(message: string, error?: unknown) {
  frontendLogger.error(message, error === undefined ? undefined : { error: String(error) });
}

export const pageRunServices: RunServices = {
  invoke,
  listen,
  notify: (title, body, type) => notify(title, body, { type }),
  logError,
  markRunHistoryStale: () => void queryClient.invalidateQueries({ queryKey: [RUN_HISTORY_QUERY_ROOT] }),
  now: () => Date.now(),
  newRunId: () => randomUuid(),
};
