// `notify` and its short forms, and the toast list that `AppShell` mounts once (bottom right; on the dashboard
// bottom left, under the run card, where nothing can be pressed). Titles and descriptions are rendered as text only.
import { CircleCheck, CircleX, Info, TriangleAlert, X } from 'lucide-preact';
import { useEffect, useId, useState } from 'preact/hooks';
import { frontendLogger } from './page_logger';
import { systemPrefersDark, themeClass, type Theme } from './theme_rules';
import { createToastQueue, openToastId, type OpenedToast, type Toast, type ToastAction, type ToastQueue, type ToastType } from './toast_queue';

export type { ToastType } from './toast_queue';

export const toastQueue: ToastQueue = createToastQueue({
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as number),
});

export interface NotifyOptions {
  type?: ToastType;
}

export function notify(title: string, body?: string, options: NotifyOptions = {}): void {
  try {
    toastQueue.show({ type: options.type ?? 'info', title, description: body });
  } catch (error) {
    frontendLogger.error('Failed to show notification', { title, error: String(error) });
  }
}

// A notice of something still wrong: it stays until the user closes it or the caller does, with the id answered.
// With an action, a button on it does something about it.
export function notifyLasting(title: string, body: string, type: ToastType, action?: ToastAction): number | null {
  try {
    return toastQueue.show({ type, title, description: body, lasting: true, ...(action ? { action } : {}) });
  } catch (error) {
    frontendLogger.error('Failed to show notification', { title, error: String(error) });
    return null;
  }
}

export const dismiss = (id: number) => toastQueue.dismiss(id);
export const success = (title: string, body?: string) => notify(title, body, { type: 'success' });
export const error = (title: string, body?: string) => notify(title, body, { type: 'error' });
export const info = (title: string, body?: string) => notify(title, body, { type: 'info' });
export const warning = (title: string, body?: string) => notify(title, body, { type: 'warning' });

const ICONS = { success: CircleCheck, error: CircleX, warning: TriangleAlert, info: Info } as const;

// A folded toast shows its title line, which opens it in full when pressed.
function ToastItem({ toast, folded, onOpen, onClose }: { toast: Toast; folded: boolean; onOpen: () => void; onClose: () => void }) {
  const Icon = ICONS[toast.type];
  const titleId = useId();
  const descriptionId = useId();
  return (
    <li
      class={`toast toast--${toast.type}${folded ? ' toast--folded' : ''}`}
      role={toast.type === 'error' ? 'alert' : 'status'}
      aria-labelledby={titleId}
      aria-describedby={toast.description ? descriptionId : undefined}
    >
      <Icon class="toast__icon" size={18} aria-hidden="true" />
      <div class="toast__text">
        {folded ? (
          <button type="button" id={titleId} class="toast__title toast__unfold" aria-expanded="false" title={toast.title} onClick={onOpen}>
            {toast.title}
          </button>
        ) : (
          <div id={titleId} class="toast__title">
            {toast.title}
          </div>
        )}
        {toast.description ? (
          // Folded out of sight only: a screen reader still hears the whole notice as it arrives.
          <div id={descriptionId} class={`toast__description${folded ? ' visually-hidden' : ''}`}>
            {toast.description}
          </div>
        ) : null}
        {toast.action && !folded ? (
          <button type="button" class="toast__action" onClick={toast.action.run}>
            {toast.action.label}
          </button>
        ) : null}
      </div>
      <button type="button" class="toast__close" aria-label="Close" onClick={onClose}>
        <X size={14} aria-hidden="true" />
      </button>
    </li>
  );
}

export function ToastList({ theme, queue = toastQueue }: { theme: Theme; queue?: ToastQueue }) {
  const [queued, setQueued] = useState(queue.current());
  const [toasts, setToasts] = useState(queued);
  useEffect(() => {
    setQueued(queue.current());
    return queue.subscribe(() => setQueued(queue.current()));
  }, [queue]);
  // A change reaches the list in the frame after the one that paints what caused it (an effect runs once that
  // frame is painted). With the views painted on the CPU, a toast's corner joined to a run's start or end
  // widens that frame's repaint to most of the window, and the run's first and last steps wait for it.
  useEffect(() => setToasts(queued), [queued]);
  const [opened, setOpened] = useState<OpenedToast | null>(null);
  const open = openToastId(toasts, opened);
  const scheme = themeClass(theme, systemPrefersDark());
  return (
    <ol class={`toast-list toast-list--${scheme}`} aria-live="polite" data-outside-modals>
      {toasts.map((toast) => (
        <ToastItem
          key={toast.id}
          toast={toast}
          folded={toast.id !== open}
          onOpen={() => setOpened({ id: toast.id, newest: toasts.at(-1)?.id ?? toast.id })}
          onClose={() => queue.dismiss(toast.id)}
        />
      ))}
    </ol>
  );
}
