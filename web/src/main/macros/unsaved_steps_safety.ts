// Tells the user when the unsaved steps can no longer be written to the disk, with the system's reason, and
// when they can again. The back end tells each change once; the notice stays until the steps are safe again
// or the user closes it.
import { useEffect, useRef } from 'preact/hooks';
import { failureText, listen, listenAll, on } from '../../bridge';
import type { UnsavedStepsSafetyPayload } from '../../contracts';
import { dismissToast, logger, notify, notifyLasting } from './page_services';

export const UNSAFE_TITLE = 'Unsaved steps can no longer be kept safe';
export const SAFE_AGAIN_TITLE = 'Unsaved steps are kept safe again';

export type SafetyNotice = { title: string; body: string; lasting: boolean };

// The notice for what the back end told, or null for a payload that tells nothing.
export function safetyNotice(payload: unknown): SafetyNotice | null {
  if (payload === null || typeof payload !== 'object') return null;
  const { safe, reason } = payload as Partial<UnsavedStepsSafetyPayload>;
  if (safe === true) return { title: SAFE_AGAIN_TITLE, body: '', lasting: false };
  if (safe !== false) return null;
  const why = typeof reason === 'string' && reason.trim() !== '' ? reason.trim() : 'They could not be written';
  return {
    title: UNSAFE_TITLE,
    body: `${why}. If Pelliquart stops before the macro is saved, the steps recorded from now on are lost.`,
    lasting: true,
  };
}

export function useUnsavedStepsSafety(): void {
  const shown = useRef<number | null>(null);
  useEffect(() => {
    const listening = listenAll(
      listen,
      [
        on<unknown>('unsaved-steps-safety', ({ payload }) => {
          const notice = safetyNotice(payload);
          if (!notice) return;
          if (shown.current !== null) dismissToast(shown.current);
          shown.current = null;
          if (notice.lasting) shown.current = notifyLasting(notice.title, notice.body, 'warning');
          else notify(notice.title, undefined, { type: 'success' });
        }),
      ],
      (reason) => logger.error('Failed to register the unsaved steps listener', { error: failureText(reason) }),
    );
    return listening.stop;
  }, []);
}
