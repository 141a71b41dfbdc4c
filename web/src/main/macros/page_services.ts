// The page services the macro library uses, in one place: the logger, toasts, the native notification, the
// blocking alert, and the page's sources of ids, time and randomness.
import { invoke } from '../../bridge';
import type { IdSource } from './macro_model';

export { frontendLogger as logger, persistenceLogger } from '../services/page_logger';
export { notify, notifyLasting, dismiss as dismissToast, error as errorToast, warning as warningToast } from '../services/toasts';

// The app:// pages are not always a secure context, and only a secure context has randomUUID.
const uuid = globalThis.crypto?.randomUUID ? () => globalThis.crypto.randomUUID() : undefined;

export const pageIds: IdSource = { now: () => Date.now(), random: () => Math.random(), randomUUID: uuid };

// A desktop notification through the window shell; a failure is not reported.
export function showNativeNotification(title: string, body: string): void {
  invoke('plugin:notification|notify', { options: { title, body } }).catch(() => {});
}

export function blockingAlert(text: string): void {
  globalThis.alert?.(text);
}

// Whether this load of the page is a reload (the application went on running), not the first load of a start.
export function pageWasReloaded(): boolean {
  const performance = globalThis.performance;
  const entry = performance?.getEntriesByType?.('navigation')[0] as PerformanceNavigationTiming | undefined;
  if (entry) return entry.type === 'reload';
  // Engines without navigation entries still tell the older way: 1 is a reload.
  return (performance as { navigation?: { type?: number } } | undefined)?.navigation?.type === 1;
}

export function platformName(): string {
  return globalThis.navigator?.platform ?? '';
}
