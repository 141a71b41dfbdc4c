// The main page's modal dialog: a dimmed layer with one card. A dismissible modal closes on Escape and on a click
// outside its card; a modal that must stay (permission help, onboarding) ignores both.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

export interface ModalProps {
  open: boolean;
  onClose?: () => void;
  dismissible?: boolean;
  labelledBy?: string;
  describedBy?: string;
  class?: string;
  children?: ComponentChildren;
}

// The cards of the open modals: Escape closes a modal only when no other open modal lies inside it.
const openCards = new Set<HTMLElement>();

// Open inner layers (a row's menu, a picker panel, a popover), the latest last. Escape closes the latest one and
// goes no further, so it never also closes the dialog around it.
const escapeLayers: (() => void)[] = [];

function closeLatestLayer(event: KeyboardEvent): boolean {
  const close = escapeLayers[escapeLayers.length - 1];
  if (!close) return false;
  event.preventDefault();
  event.stopPropagation();
  close();
  return true;
}

export function useEscapeLayer(open: boolean, close: () => void): void {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    if (!open) return;
    const entry = () => latest.current();
    escapeLayers.push(entry);
    // A layer outside any dialog closes on Escape too; inside one, the dialog's own handler comes first.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && escapeLayers[escapeLayers.length - 1] === entry) closeLatestLayer(event);
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      const index = escapeLayers.indexOf(entry);
      if (index >= 0) escapeLayers.splice(index, 1);
    };
  }, [open]);
}

export function Modal({ open, onClose, dismissible = true, labelledBy, describedBy, children, ...rest }: ModalProps) {
  const card = useRef<HTMLDivElement>(null);
  // Read at the key press, so that a new close handler on each render does not move the focus back to the card.
  const close = useRef(onClose);
  close.current = onClose;
  // Also read at the key press: whether the dialog may be dismissed can change between a render and its effects.
  const mayDismiss = useRef(dismissible);
  mayDismiss.current = dismissible;

  useEffect(() => {
    if (!open) return;
    const mine = card.current;
    if (mine) openCards.add(mine);
    const previous = document.activeElement as HTMLElement | null;
    card.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      // A field that handles Escape itself (marked data-own-escape) gets it, and the dialog stays.
      if ((event.target as Element | null)?.closest?.('[data-own-escape]')) return;
      // Escape with a modifier belongs to others (Ctrl+Escape stops a recording, also from inside a dialog).
      if (event.key !== 'Escape' || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
      if ([...openCards].some((other) => other !== mine && mine?.contains(other))) return;
      if (closeLatestLayer(event)) return;
      event.stopPropagation();
      if (mayDismiss.current) close.current?.();
    };
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      if (mine) openCards.delete(mine);
      previous?.focus?.();
    };
  }, [open]);

  if (!open) return null;
  return (
    <div
      class="modal-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && dismissible) onClose?.();
      }}
    >
      <div
        ref={card}
        class={`modal-card${rest.class ? ` ${rest.class}` : ''}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        tabIndex={-1}
      >
        {children}
      </div>
    </div>
  );
}
