// The toast list's model: at most three toasts in view, the newest pushing the oldest out, each closing by
// itself after four seconds, and only one of them open in full. A lasting toast (something still wrong) neither
// closes by itself nor is pushed out: it goes when the user or its owner closes it. Timers are passed in so
// tests drive them.

export type ToastType = 'success' | 'error' | 'warning' | 'info';

// A button on a toast that does something about what it tells ("Open folder").
export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  id: number;
  type: ToastType;
  title: string;
  description?: string;
  lasting?: true;
  action?: ToastAction;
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

// A toast the user opened, with the newest toast's id at that moment.
export interface OpenedToast {
  id: number;
  newest: number;
}

// The toast that shows in full: the one the user opened while it is still there and no toast has come since,
// else the newest. The others fold to their title line, so that the stack stays low enough to leave the
// controls above it free.
export function openToastId(toasts: readonly Toast[], opened: OpenedToast | null): number | null {
  const newest = toasts.at(-1)?.id ?? null;
  if (opened && newest !== null && newest <= opened.newest && toasts.some((toast) => toast.id === opened.id)) return opened.id;
  return newest;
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
    const passing = toasts.filter((shown) => !shown.lasting);
    const pushedOut = new Set(passing.slice(0, Math.max(0, toasts.length + 1 - MAX_VISIBLE_TOASTS)).map((old) => old.id));
    for (const old of pushedOut) {
      timers.clearTimeout(closing.get(old));
      closing.delete(old);
    }
    toasts = [...toasts.filter((shown) => !pushedOut.has(shown.id)), { ...toast, id }];
    if (!toast.lasting) {
      closing.set(
        id,
        timers.setTimeout(() => dismiss(id), TOAST_DURATION_MS),
      );
    }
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
