// The toast list's model: at most three toasts in view, the newest pushing the oldest out, each closing by
// itself after four seconds. Timers are passed in so tests drive them.

export type ToastType = 'success' | 'error' | 'warning' | 'info';

export interface Toast {
  id: number;
  type: ToastType;
  title: string;
  description?: string;
}

export const MAX_VISIBLE_TOASTS = 3;
export const TOAST_DURATION_MS = 4000;

export interface Timers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ToastQueue {
  show(toast: Omit<Toast, 'id'>): number;
  dismiss(id: number): void;
  current(): readonly Toast[];
  subscribe(listener: () => void): () => void;
}

export function createToastQueue(timers: Timers): ToastQueue {
  let toasts: Toast[] = [];
  let nextId = 1;
  const closing = new Map<number, unknown>();
  const listeners = new Set<() => void>();
  const changed = () => {
    for (const listener of [...listeners]) listener();
  };

  function dismiss(id: number) {
    const timer = closing.get(id);
    if (timer !== undefined) timers.clearTimeout(timer);
    closing.delete(id);
    const before = toasts.length;
    toasts = toasts.filter((toast) => toast.id !== id);
    if (toasts.length !== before) changed();
  }

  function show(toast: Omit<Toast, 'id'>): number {
    const id = nextId++;
    const pushedOut = toasts.slice(0, Math.max(0, toasts.length + 1 - MAX_VISIBLE_TOASTS));
    for (const old of pushedOut) {
      timers.clearTimeout(closing.get(old.id));
      closing.delete(old.id);
    }
    toasts = [...toasts.slice(pushedOut.length), { ...toast, id }];
    closing.set(
      id,
      timers.setTimeout(() => dismiss(id), TOAST_DURATION_MS),
    );
    changed();
    return id;
  }

  return {
    show,
    dismiss,
    current: () => toasts,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
