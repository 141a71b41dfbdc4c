// The macros view: the library as a grid of cards in run order, reordered by dragging a card's handle (pointer or
// keyboard), a details panel for the selected macro, and the way into the editor.
import { Ellipsis, GripVertical, Pencil, Play, Plus, Trash2, X } from 'lucide-preact';
import Sortable from 'sortablejs';
import { useEffect, useId, useMemo, useRef, useState } from 'preact/hooks';
import { Switch } from '../components/Switch';
import { isTabKey } from '../components/tab_key';
import { useShell } from '../shared/shell_context';
import { moveItem, reorderDisplayed } from './library';
import { MacroIconGlyph } from '../shared/macro_icons';
import { LastTestNote } from './LastTestNote';
import { useMacroLibrary } from './MacroLibraryProvider';
import { MAX_MACRO_SLOTS, type MacroItem } from './macro_model';
import { platformName } from './page_services';
import { formatShortcutForDisplay } from './shortcut';
import '../../styles/macros.css';

const DRAG_THRESHOLD_PX = 5;

// Every macro sorted by order, cut to the slot limit.
export function displayedMacrosOf(macros: readonly MacroItem[], limit = MAX_MACRO_SLOTS): MacroItem[] {
  return [...macros].sort((a, b) => a.order - b.order).slice(0, limit);
}

// Run-order badges: an active card's place among the active displayed macros.
export function orderBadges(displayed: readonly MacroItem[]): Map<string, number> {
  const badges = new Map<string, number>();
  for (const macro of displayed) if (macro.active) badges.set(macro.id, badges.size + 1);
  return badges;
}

interface KeyboardDrag {
  id: string;
  from: number;
  to: number;
}

// The registry's `macros` view: reads the library from the page's macro library.
export function MacrosView() {
  const { manager, appState, recording } = useMacroLibrary();
  const { pendingAction } = useShell();
  const isBusy = pendingAction !== null;
  const allMacros = manager.macros;
  const displayed = useMemo(() => displayedMacrosOf(allMacros), [allMacros]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [keyboardDrag, setKeyboardDrag] = useState<KeyboardDrag | null>(null);
  const [announcement, setAnnouncement] = useState('');
  const grid = useRef<HTMLDivElement>(null);
  const latest = useRef({ displayed, allMacros });
  latest.current = { displayed, allMacros };

  const selected = displayed.find((macro) => macro.id === selectedId) ?? null;
  // The card that took the first click of a pair: the second click of a double click, and the double click
  // itself, act on it even when something moved the cards between the two clicks.
  const pairStart = useRef<string | null>(null);
  const onCardClick = (id: string, clicks: number) => {
    if (clicks <= 1 || pairStart.current === null) pairStart.current = id;
    setSelectedId(pairStart.current);
  };
  const onCardDoubleClick = (id: string) => {
    manager.handleMacroActivationToggle(pairStart.current ?? id);
  };
  const details = useRef<HTMLDivElement>(null);
  // A card chosen from the keyboard hands the focus to its details, which sit above the grid.
  const focusDetails = useRef(false);
  useEffect(() => {
    if (!focusDetails.current || !selected) return;
    focusDetails.current = false;
    details.current?.focus();
  }, [selected]);
  const shown = keyboardDrag ? moveItem(displayed, keyboardDrag.from, keyboardDrag.to) : displayed;
  const badges = orderBadges(displayed);

  const reorder = (draggedId: string, targetId: string) => {
    const next = reorderDisplayed(latest.current.allMacros, latest.current.displayed, draggedId, targetId);
    if (next) manager.setMacros(next);
  };

  useEffect(() => {
    if (!grid.current) return;
    const sortable = Sortable.create(grid.current, {
      draggable: '.macro-card--sortable',
      handle: '.macro-card__handle',
      // Pointer events rather than the browser's drag and drop, so that a drag starts after 5 px of movement.
      forceFallback: true,
      fallbackTolerance: DRAG_THRESHOLD_PX,
      animation: 150,
      ghostClass: 'macro-card--ghost',
      chosenClass: 'macro-card--chosen',
      onMove: (event) => event.related.classList.contains('macro-card--sortable'),
      onUpdate: (event) => {
        const { item, from: list, oldIndex, oldDraggableIndex: from, newDraggableIndex: to } = event;
        // Preact owns these nodes: put the card back and let the new order render.
        list.removeChild(item);
        list.insertBefore(item, list.children[oldIndex ?? 0] ?? null);
        if (from === undefined || to === undefined || from === to) return;
        const current = latest.current.displayed;
        reorder(current[from].id, current[to].id);
      },
    });
    return () => sortable.destroy();
  }, []);

  const onHandleKey = (macro: MacroItem, index: number) => (event: KeyboardEvent) => {
    const key = event.key;
    if (!keyboardDrag) {
      if (key !== ' ' && key !== 'Enter') return;
      event.preventDefault();
      setKeyboardDrag({ id: macro.id, from: index, to: index });
      setAnnouncement(`Picked up ${macro.label}. Use the arrow keys to move it, Space to drop, Escape to cancel.`);
      return;
    }
    if (keyboardDrag.id !== macro.id) return;
    const last = displayed.length - 1;
    if (key === 'ArrowLeft' || key === 'ArrowUp' || key === 'ArrowRight' || key === 'ArrowDown') {
      event.preventDefault();
      const step = key === 'ArrowLeft' || key === 'ArrowUp' ? -1 : 1;
      const to = Math.min(last, Math.max(0, keyboardDrag.to + step));
      setKeyboardDrag({ ...keyboardDrag, to });
      setAnnouncement(`${macro.label}: position ${to + 1} of ${displayed.length}.`);
    } else if (key === ' ' || key === 'Enter' || isTabKey(event)) {
      if (!isTabKey(event)) event.preventDefault();
      setKeyboardDrag(null);
      if (keyboardDrag.to !== keyboardDrag.from) reorder(macro.id, displayed[keyboardDrag.to].id);
      setAnnouncement(`Dropped ${macro.label}.`);
    } else if (key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      setKeyboardDrag(null);
      setAnnouncement(`Moving ${macro.label} cancelled.`);
    }
  };

  // Keeps the focus on the moved card's handle as the keyboard preview re-renders.
  useEffect(() => {
    if (!keyboardDrag) return;
    grid.current?.querySelector<HTMLElement>(`[data-macro-id="${CSS.escape(keyboardDrag.id)}"] .macro-card__handle`)?.focus();
  }, [keyboardDrag]);

  const stepCount = selected?.groupedEvents?.length ?? 0;
  return (
    <section class="macros-view">
      <header class="macros-view__header">
        <h1 class="macros-view__title">Macros</h1>
        <button
          type="button"
          class="macro-button macro-button--primary"
          disabled={allMacros.length >= MAX_MACRO_SLOTS || isBusy}
          onClick={manager.openAddMacro}
        >
          <Plus size={16} aria-hidden="true" /> Add Macro
        </button>
      </header>

      {appState.loadFailed ? (
        <div class="macros-view__load-failed" role="alert">
          <span>Your saved macros could not be loaded. Nothing is saved until they load.</span>
          <button type="button" class="macro-button macro-button--small" onClick={() => void appState.retryLoad()}>
            Retry
          </button>
        </div>
      ) : null}

      {/* The panel's place is kept while no card is selected, so that the first click of a double click does not
          push the cards down under the pointer. */}
      {selected ? (
        <div
          ref={details}
          class="macro-details"
          data-macro-id={selected.id}
          role="region"
          aria-label={`${selected.label} details`}
          tabIndex={-1}
        >
          <div class="macro-details__title">
            <span class="macro-details__dot" style={{ background: selected.accent }} />
            <span class="macro-details__label">{selected.label}</span>
            <button type="button" class="icon-button" aria-label="Close details" onClick={() => setSelectedId(null)}>
              <X size={16} aria-hidden="true" />
            </button>
          </div>
          <dl class="macro-details__facts">
            <dt>Steps</dt>
            <dd>
              {`${stepCount} steps`}{' '}
              <button type="button" class="link-button" onClick={() => manager.openEditMacro(selected)}>
                View steps →
              </button>
            </dd>
            <dt>Shortcut</dt>
            <dd>
              {selected.shortcut != null ? formatShortcutForDisplay(selected.shortcut, platformName()) : 'Not set'}{' '}
              <button type="button" class="link-button" onClick={() => manager.openEditMacro(selected)}>
                Edit →
              </button>
            </dd>
            <dt>Status</dt>
            <dd class="macro-details__status">
              {selected.active ? 'Active' : 'Inactive'}
              <Switch
                checked={selected.active}
                label="Toggle macro activation"
                onChange={() => manager.handleMacroActivationToggle(selected.id)}
              />
            </dd>
          </dl>
          {manager.lastTest?.macroId === selected.id && !manager.lastTest.ofDraft ? <LastTestNote lastTest={manager.lastTest} baseClass="macro-details__last-test" /> : null}
          <div class="macro-details__actions">
            <button type="button" class="macro-button macro-button--small" onClick={() => manager.openEditMacro(selected)}>
              <Pencil size={14} aria-hidden="true" /> Edit
            </button>
            <button
              type="button"
              class="macro-button macro-button--small"
              // As in the editor: no Test while any action is pending or a recording (also one from the tray) runs.
              disabled={pendingAction !== null || recording.recordingState.isRecording}
              onClick={() => void manager.handleTestMacro(selected)}
            >
              <Play size={14} aria-hidden="true" /> Test
            </button>
            <button
              type="button"
              class="macro-button macro-button--small macro-button--danger"
              // The panel goes with the macro: a delete that waits for the user's answer about an open editor's
              // recorded steps leaves it shown. As in the editor: no Delete while a Test plays or any other action
              // is pending (a recording under way is stopped first, and its steps asked about).
              disabled={pendingAction !== null}
              onClick={() => void manager.handleDeleteMacro(selected)}
            >
              <Trash2 size={14} aria-hidden="true" /> Delete
            </button>
          </div>
        </div>
      ) : displayed.length > 0 ? (
        <div class="macro-details macro-details--empty">
          <p class="macro-details__hint">Select a macro to see its details. Double-click a card to turn it on or off.</p>
        </div>
      ) : null}

      <div class="macros-view__scroll">
        {displayed.length === 0 ? (
          <p class="macros-view__empty">No macros yet. Click "Add Macro" to create your first automation.</p>
        ) : null}
        <div ref={grid} class="macro-grid" role="list" aria-label="Macros" hidden={displayed.length === 0}>
          {shown.map((macro, index) => (
            <MacroCard
              key={macro.id}
              macro={macro}
              badge={badges.get(macro.id)}
              selected={macro.id === selectedId}
              lifted={keyboardDrag?.id === macro.id}
              onSelect={(clicks) => onCardClick(macro.id, clicks)}
              onKeySelect={() => {
                focusDetails.current = true;
                setSelectedId(macro.id);
              }}
              onToggle={() => onCardDoubleClick(macro.id)}
              onOpen={() => manager.openEditMacro(macro)}
              onHandleKey={onHandleKey(macro, index)}
              onHandleBlur={() => keyboardDrag?.id === macro.id && setKeyboardDrag(null)}
            />
          ))}
          {displayed.length > 0 ? (
            <div role="listitem" class="macro-grid__add">
              <button type="button" class="macro-card macro-card--add" aria-label="Add macro" onClick={manager.openAddMacro}>
                <Plus size={28} aria-hidden="true" />
              </button>
            </div>
          ) : null}
        </div>
      </div>
      <p class="visually-hidden" aria-live="assertive">
        {announcement}
      </p>
    </section>
  );
}

interface MacroCardProps {
  macro: MacroItem;
  badge?: number;
  selected: boolean;
  lifted: boolean;
  // With the click's count: 2 for the second click of a double click.
  onSelect: (clicks: number) => void;
  onKeySelect: () => void;
  onToggle: () => void;
  onOpen: () => void;
  onHandleKey: (event: KeyboardEvent) => void;
  onHandleBlur: () => void;
}

// A list item, not a button: the children of a button are presentational, and assistive technology would then
// see neither the drag handle nor the menu. The label is the card's selecting control; it stretches over the
// card, so that a pointer press anywhere else on it selects too.
function MacroCard({ macro, badge, selected, lifted, onSelect, onKeySelect, onToggle, onOpen, onHandleKey, onHandleBlur }: MacroCardProps) {
  const classes = ['macro-card', 'macro-card--sortable'];
  if (selected) classes.push('macro-card--selected');
  if (!macro.active) classes.push('macro-card--inactive');
  if (lifted) classes.push('macro-card--lifted');
  // The run order or "Inactive" is read with the card's selecting control, which is what Tab reaches.
  const statusId = useId();
  return (
    <div
      class={classes.join(' ')}
      data-macro-id={macro.id}
      style={{ '--card-color': macro.accent }}
      role="listitem"
      aria-label={macro.label}
      onClick={(event) => onSelect(event.detail)}
      onDblClick={onToggle}
    >
      <div class="macro-card__top">
        {/* A handle that picks the card up, not a toggle: while lifted its name says so, and the view's live
            region tells each move. */}
        <button
          type="button"
          class="macro-card__handle"
          aria-label={lifted ? `Moving ${macro.label}` : `Drag to reorder ${macro.label}`}
          onClick={(event) => event.stopPropagation()}
          onKeyDown={onHandleKey}
          onBlur={onHandleBlur}
        >
          <GripVertical size={14} aria-hidden="true" />
        </button>
        {badge !== undefined ? (
          <span class="macro-card__badge" id={statusId}>
            <span class="visually-hidden">Run order </span>
            {badge}
          </span>
        ) : (
          <span class="visually-hidden" id={statusId}>
            Inactive
          </span>
        )}
      </div>
      <div class="macro-card__body">
        <span class="macro-card__icon">
          <MacroIconGlyph iconId={macro.iconId} size={22} />
        </span>
        <button
          type="button"
          class="icon-button macro-card__menu"
          aria-label={`Edit ${macro.label}`}
          onClick={(event) => {
            event.stopPropagation();
            onOpen();
          }}
        >
          <Ellipsis size={16} aria-hidden="true" />
        </button>
      </div>
      <button
        type="button"
        class="macro-card__label macro-card__select"
        // It selects the card and pressing it again keeps it selected: the card is the current one, not a toggle.
        aria-current={selected ? 'true' : undefined}
        aria-describedby={statusId}
        onKeyDown={(event) => {
          if (event.key !== 'Enter' && event.key !== ' ') return;
          // Chosen from the keyboard, the card hands the focus to its details.
          event.preventDefault();
          onKeySelect();
        }}
      >
        {macro.label}
      </button>
    </div>
  );
}
