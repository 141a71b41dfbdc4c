// The main page's modal dialog: a dimmed layer with one card, on the page's one stack of modals (modal_stack). A
// dismissible modal closes on Escape and on a click outside its card; a modal that must stay (permission help,
// onboarding) ignores both. While a modal is on top the focus stays in its card (Tab and Shift+Tab cycle inside)
// and everything behind it is inert, so neither the keyboard nor a pointer reaches what lies below; only what is
// marked data-outside-modals (the toasts) stays.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { pushEscapeLayer, pushModal, removeEscapeLayer, removeModal, type StackedModal } from './modal_stack';

export interface ModalProps {
  open: boolean;
  onClose?: () => void;
  dismissible?: boolean;
  labelledBy?: string;
  describedBy?: string;
  class?: string;
  children?: ComponentChildren;
}

// An inner layer (a menu, a picker, a popover) that Escape closes before the dialog around it, while `open`.
export function useEscapeLayer(open: boolean, close: () => void): void {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    if (!open) return;
    const layer = pushEscapeLayer(() => latest.current());
    return () => removeEscapeLayer(layer);
  }, [open]);
}

export function Modal({ open, onClose, dismissible = true, labelledBy, describedBy, children, ...rest }: ModalProps) {
  const card = useRef<HTMLDivElement>(null);
  const overlay = useRef<HTMLDivElement>(null);
  // Read at the key press, so that a new close handler on each render does not move the focus back to the card.
  const close = useRef(onClose);
  close.current = onClose;
  // Also read at the key press: whether the dialog may be dismissed can change between a render and its effects.
  const mayDismiss = useRef(dismissible);
  mayDismiss.current = dismissible;
  const [stacked] = useState<StackedModal>(() => ({
    overlay: null,
    card: null,
    focusBefore: null,
    onEscape: () => {
      if (mayDismiss.current) close.current?.();
    },
  }));

  useLayoutEffect(() => {
    if (!open) return;
    stacked.overlay = overlay.current;
    stacked.card = card.current;
    pushModal(stacked);
    return () => removeModal(stacked);
  }, [open]);

  if (!open) return null;
  return (
    <div
      ref={overlay}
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
