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

export function Modal({ open, onClose, dismissible = true, labelledBy, describedBy, children, ...rest }: ModalProps) {
  const card = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement as HTMLElement | null;
    card.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      // Escape with a modifier belongs to others (Ctrl+Escape stops a recording, also from inside a dialog).
      if (event.key !== 'Escape' || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
      event.stopPropagation();
      if (dismissible) onClose?.();
    };
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      previous?.focus?.();
    };
  }, [open, dismissible, onClose]);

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
