// The main page's modal dialog: a dimmed layer with one card. A dismissible modal closes on Escape and on a click
// outside its card; a modal that must stay (permission help, onboarding) ignores both. While a modal is open the
// focus stays in its card (Tab and Shift+Tab cycle inside) and everything behind it is inert, so neither the
// keyboard nor a pointer reaches the view below; only what is marked data-outside-modals (the toasts) stays.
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

// The cards of the open modals, the latest last: Escape and Tab belong to the innermost, latest one.
const openCards: HTMLElement[] = [];

function topCard(): HTMLElement | undefined {
  const innermost = openCards.filter((card) => !openCards.some((other) => other !== card && card.contains(other)));
  return innermost[innermost.length - 1];
}

// How many open modals made each element inert: nested modals share what lies behind them.
const inertBy = new Map<Element, number>();

// Makes inert every element beside the overlay and beside each of its ancestors, and answers them.
function makeBackgroundInert(overlay: HTMLElement): Element[] {
  const made: Element[] = [];
  for (let node: Element = overlay; node.parentElement && node !== document.body; node = node.parentElement) {
    for (const sibling of node.parentElement.children) {
      if (sibling === node || sibling.hasAttribute('data-outside-modals')) continue;
      const count = inertBy.get(sibling) ?? 0;
      // Inert for reasons of its own: not ours to release.
      if (count === 0 && sibling.hasAttribute('inert')) continue;
      if (count === 0) sibling.setAttribute('inert', '');
      inertBy.set(sibling, count + 1);
      made.push(sibling);
    }
  }
  return made;
}

function releaseBackground(made: Element[]): void {
  for (const element of made) {
    const count = (inertBy.get(element) ?? 1) - 1;
    if (count > 0) {
      inertBy.set(element, count);
      continue;
    }
    inertBy.delete(element);
    element.removeAttribute('inert');
  }
}

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusableIn(card: HTMLElement): HTMLElement[] {
  return [...card.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => !element.closest('[inert], [hidden]'));
}

// Tab from the last control goes to the first, Shift+Tab from the first (or from the card) to the last.
function keepTabInside(card: HTMLElement, event: KeyboardEvent): void {
  const items = focusableIn(card);
  const active = document.activeElement;
  const inside = active instanceof HTMLElement && card.contains(active) && active !== card;
  if (items.length === 0) {
    event.preventDefault();
    card.focus();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  if (event.shiftKey ? !inside || active === first : !inside || active === last) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  }
}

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
  const overlay = useRef<HTMLDivElement>(null);
  // Read at the key press, so that a new close handler on each render does not move the focus back to the card.
  const close = useRef(onClose);
  close.current = onClose;
  // Also read at the key press: whether the dialog may be dismissed can change between a render and its effects.
  const mayDismiss = useRef(dismissible);
  mayDismiss.current = dismissible;

  useEffect(() => {
    if (!open) return;
    const mine = card.current;
    if (mine) openCards.push(mine);
    const inert = overlay.current ? makeBackgroundInert(overlay.current) : [];
    const previous = document.activeElement as HTMLElement | null;
    card.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (mine && event.key === 'Tab' && topCard() === mine) return keepTabInside(mine, event);
      // A field that handles Escape itself (marked data-own-escape) gets it, and the dialog stays.
      if ((event.target as Element | null)?.closest?.('[data-own-escape]')) return;
      // Escape with a modifier belongs to others (Ctrl+Escape stops a recording, also from inside a dialog).
      if (event.key !== 'Escape' || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
      if (openCards.some((other) => other !== mine && mine?.contains(other))) return;
      if (closeLatestLayer(event)) return;
      event.stopPropagation();
      if (mayDismiss.current) close.current?.();
    };
    // The focus arriving anywhere behind the top modal (a script, a click the browser let through) comes back.
    const onFocus = (event: FocusEvent) => {
      const target = event.target as Element | null;
      if (!mine || topCard() !== mine || !target || mine.contains(target) || target.closest?.('[data-outside-modals]')) return;
      mine.focus();
    };
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('focusin', onFocus);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('focusin', onFocus);
      releaseBackground(inert);
      const index = mine ? openCards.indexOf(mine) : -1;
      if (index >= 0) openCards.splice(index, 1);
      previous?.focus?.();
    };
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
