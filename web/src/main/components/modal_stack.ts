// The page's open modals as one stack, in the order they opened. Only the top modal takes keys and the focus, and it
// alone decides what is inert: everything beside its overlay and beside each of the overlay's ancestors, save what
// is marked data-outside-modals (the toasts), which stays live above every modal. Overlays stay where their
// components put them in the page, so the stack also sets their paint order: a modal opened while others are open
// is drawn above them wherever it is written, and a dialog inside a modal's card lifts that modal with it.
import { isTabKey } from './tab_key';

export interface StackedModal {
  overlay: HTMLElement | null;
  card: HTMLElement | null;
  // Escape without a modifier reached this modal while it is on top.
  onEscape(): void;
  // What had the focus when the modal opened, given back when it closes on top.
  focusBefore: Element | null;
}

// The overlays' own paint level (.modal-overlay in the style sheet); the stack counts up from it.
const BASE_LAYER = 50;

const openModals: StackedModal[] = [];

export function topModal(): StackedModal | undefined {
  return openModals[openModals.length - 1];
}

export function anyModalOpen(): boolean {
  return openModals.length > 0;
}

// Whether the element is inside the top modal's card, or no modal is open: keys of such an element are its own.
export function takesKeys(element: Element | null): boolean {
  const top = topModal();
  return !top || (!!element && !!top.card?.contains(element));
}

function inside(inner: StackedModal, outer: StackedModal): boolean {
  return inner !== outer && !!outer.overlay && !!inner.overlay && outer.overlay.contains(inner.overlay);
}

// Each outermost overlay is drawn at the level of the latest modal it holds.
function refreshPaintOrder(): void {
  openModals.forEach((modal, index) => {
    const holders = (other: StackedModal) => inside(modal, other) && !openModals.some((third) => inside(other, third));
    const outermost = openModals.find(holders) ?? modal;
    if (outermost.overlay) outermost.overlay.style.zIndex = String(BASE_LAYER + index);
    if (outermost !== modal && modal.overlay) modal.overlay.style.zIndex = '';
  });
}

// Elements made inert by the stack; one inert before the stack touched it is not ours to release.
const madeInert = new Set<Element>();

function collectBackground(element: Element, into: Set<Element>): void {
  if (element.hasAttribute('data-outside-modals')) return;
  if (!element.querySelector('[data-outside-modals]')) {
    into.add(element);
    return;
  }
  for (const child of element.children) collectBackground(child, into);
}

function refreshInert(): void {
  const wanted = new Set<Element>();
  for (let node = topModal()?.overlay; node?.parentElement && node !== document.body; node = node.parentElement) {
    for (const sibling of node.parentElement.children) if (sibling !== node) collectBackground(sibling, wanted);
  }
  for (const element of madeInert) {
    if (wanted.has(element)) continue;
    element.removeAttribute('inert');
    madeInert.delete(element);
  }
  for (const element of wanted) {
    if (madeInert.has(element) || element.hasAttribute('inert')) continue;
    element.setAttribute('inert', '');
    madeInert.add(element);
  }
}

function focusInside(modal: StackedModal): void {
  const active = document.activeElement;
  if (modal.card && !(active && modal.card.contains(active))) modal.card.focus();
}

export function pushModal(modal: StackedModal): void {
  modal.focusBefore = document.activeElement;
  // Opened together with dialogs inside it (their effects ran first), it goes beneath them.
  const index = openModals.findIndex((other) => inside(other, modal));
  openModals.splice(index < 0 ? openModals.length : index, 0, modal);
  refreshListeners();
  refreshPaintOrder();
  refreshInert();
  focusInside(topModal()!);
}

export function removeModal(modal: StackedModal): void {
  const index = openModals.indexOf(modal);
  if (index < 0) return;
  const wasTop = index === openModals.length - 1;
  openModals.splice(index, 1);
  refreshPaintOrder();
  refreshInert();
  refreshListeners();
  if (!wasTop) return;
  const back = modal.focusBefore;
  const top = topModal();
  // The focus returns where it was, unless that place is gone or lies behind what is now on top.
  if (back instanceof HTMLElement && back.isConnected && !back.closest('[inert]') && (!top || top.card?.contains(back))) {
    back.focus();
  } else if (top) {
    focusInside(top);
  }
}

// Open inner layers (a row's menu, a picker panel, a popover), the latest last, each with the modal that was on top
// when it opened (none for a layer outside any dialog). Escape closes the top modal's latest layer and goes no
// further, so it never also closes the dialog around it; the same key listener as the modals' decides it, so
// Escape has one set of rules wherever a layer is open.
interface EscapeLayer {
  close(): void;
  owner: StackedModal | undefined;
}

const layers: EscapeLayer[] = [];

export function pushEscapeLayer(close: () => void): EscapeLayer {
  const layer = { close, owner: topModal() };
  layers.push(layer);
  refreshListeners();
  return layer;
}

export function removeEscapeLayer(layer: EscapeLayer): void {
  const index = layers.indexOf(layer);
  if (index >= 0) layers.splice(index, 1);
  refreshListeners();
}

function closeLatestLayerOf(owner: StackedModal | undefined, event: KeyboardEvent): boolean {
  const layer = [...layers].reverse().find((candidate) => candidate.owner === owner);
  if (!layer) return false;
  event.preventDefault();
  event.stopPropagation();
  layer.close();
  return true;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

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

function onKey(event: KeyboardEvent): void {
  const top = topModal();
  if (top && !top.card) return;
  if (top?.card && isTabKey(event)) return keepTabInside(top.card, event);
  // A field that handles Escape itself (marked data-own-escape) gets it, and the dialog stays.
  if ((event.target as Element | null)?.closest?.('[data-own-escape]')) return;
  // Escape with a modifier belongs to others (Ctrl+Escape stops a recording, also from inside a dialog).
  if (event.key !== 'Escape' || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
  if (closeLatestLayerOf(top, event) || !top) return;
  event.stopPropagation();
  top.onEscape();
}

// The focus arriving anywhere behind the top modal (a script, a click the browser let through) comes back.
function onFocus(event: FocusEvent): void {
  const top = topModal();
  const target = event.target as Element | null;
  if (!top?.card || !target || top.card.contains(target) || target.closest?.('[data-outside-modals]')) return;
  top.card.focus();
}

let listening = false;

// The listeners are on while a modal or a layer is open.
function refreshListeners(): void {
  const wanted = openModals.length > 0 || layers.length > 0;
  if (wanted === listening) return;
  listening = wanted;
  if (wanted) {
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('focusin', onFocus);
  } else {
    document.removeEventListener('keydown', onKey, true);
    document.removeEventListener('focusin', onFocus);
  }
}
