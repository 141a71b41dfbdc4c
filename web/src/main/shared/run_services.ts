// What the run code needs of the page: the bridge, the toasts, the logger, the history cache, a clock and ids.
// Passed in, so the hooks can be driven by a scripted bridge and a fixed clock in tests.
import type { Bridge } from '../../bridge';
import type { NoticeType } from './run_state';

export interface RunServices {
  invoke: Bridge['invoke'];
  listen: Bridge['listen'];
  notify(title: string, body: string, type: NoticeType): void;
  logError(message: string, error?: unknown): void;
  markRunHistoryStale(): void;
  now(): number;
  newRunId(): string;
}
