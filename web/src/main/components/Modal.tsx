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

export function Modal({ open, onClose, dismissible = true, labelledBy, describedBy, children, ...rest }: ModalProps) {
  const card = useRef<HTMLDivElement>(null);
  // Read at the key press, so that a new close handler on each render does not move the focus back to the card.
  const close = useRef(onClose);
  close.current = onClose;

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
      event.stopPropagation();
      if (dismissible) close.current?.();
    };
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      if (mine) openCards.delete(mine);
      previous?.focus?.();
    };
  }, [open, dismissible]);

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
