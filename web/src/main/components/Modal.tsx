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

// Open modals, innermost last: Escape closes only the innermost one.
const openModals: object[] = [];

export function Modal({ open, onClose, dismissible = true, labelledBy, describedBy, children, ...rest }: ModalProps) {
  const card = useRef<HTMLDivElement>(null);
  // Read at the key press, so that a new close handler on each render does not move the focus back to the card.
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    if (!open) return;
    const token = {};
    openModals.push(token);
    const previous = document.activeElement as HTMLElement | null;
    card.current?.focus();
    // In the bubbling phase, so that a field inside that handles Escape itself (and stops it) keeps the dialog open.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || openModals[openModals.length - 1] !== token) return;
      event.stopPropagation();
      if (dismissible) close.current?.();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      openModals.splice(openModals.indexOf(token), 1);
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
