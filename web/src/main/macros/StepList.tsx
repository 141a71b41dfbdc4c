// The draft's steps in the editor: numbered rows, loops as framed blocks, pixel waits as cards; the simple view
// hides mouse moves, scrolls and other minor steps. Every change goes through the manager's operations.
import { Check, ChevronDown, ChevronRight, Ellipsis, GripVertical, Pencil, Repeat, Trash2, X } from 'lucide-preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { memo } from '../components/memo';
import { Modal, useEscapeLayer } from '../components/Modal';
import type { MacroStep } from './macro_model';
import { PixelWaitEditor } from './PixelWaitEditor';
import {
  buildSections,
  collapsedStepCount,
  hiddenStepCount,
  hiddenStepLine,
  isShown,
  numberSteps,
  type LoopSection as LoopSectionModel,
  type StepViewMode,
} from './step_list_model';
import { MAX_LOOP_LABEL_LENGTH, MINOR_STEP_TYPES, type PixelWaitConfig } from './steps';

export interface StepDragHandlers {
  draggedId: string | null;
  hoveredId: string | null;
  onDragStart: (id: string, event: DragEvent) => void;
  onDragOver: (id: string, event: DragEvent) => void;
  onDragLeave: () => void;
  onDrop: (id: string, event: DragEvent) => void;
  onDragEnd: () => void;
}

export interface StepListProps {
  steps: MacroStep[];
  viewMode: StepViewMode;
  onDeleteStep: (id: string) => void;
  onMoveStep: (id: string, direction: 'up' | 'down') => void;
  onUpdatePixelWait: (id: string, config: PixelWaitConfig) => void;
  onDeleteLoop: (loopId: string) => void;
  onRenameLoop: (loopId: string, label: string) => void;
  drag: StepDragHandlers;
}

interface RowContext extends StepListProps {
  numbers: Map<string, number>;
  positions: Map<string, number>;
}

function dragProps(id: string, drag: StepDragHandlers) {
  return {
    draggable: true,
    onDragStart: (event: DragEvent) => drag.onDragStart(id, event),
    onDragOver: (event: DragEvent) => drag.onDragOver(id, event),
    onDragLeave: () => drag.onDragLeave(),
    onDrop: (event: DragEvent) => drag.onDrop(id, event),
    onDragEnd: () => drag.onDragEnd(),
  };
}

function stepDetail(step: MacroStep): string {
  const category = typeof step.metadata?.category === 'string' ? step.metadata.category : null;
  const coordinates = step.metadata?.coordinates as { x?: unknown; y?: unknown } | undefined;
  const point =
    coordinates && typeof coordinates === 'object'
      ? `(${Math.round(Number(coordinates.x))}, ${Math.round(Number(coordinates.y))})`
      : null;
  const parts = [category, point].filter((part): part is string => part !== null);
  return parts.length > 0 ? parts.join(' · ') : 'action';
}

// Room the three-item menu needs below its button; with less, it opens upwards.
const STEP_MENU_HEIGHT_PX = 120;

type MenuPlacement = { right: number; top?: number; bottom?: number };

// The menu floats above the dialog (fixed to the window), so the step list's scrolling box cannot clip it and no
// control behind it takes its clicks; it closes when the list scrolls or the window changes size.
function placeMenu(button: HTMLElement): MenuPlacement {
  const rect = button.getBoundingClientRect();
  const right = Math.max(0, window.innerWidth - rect.right);
  if (window.innerHeight - rect.bottom >= STEP_MENU_HEIGHT_PX) return { right, top: rect.bottom + 4 };
  return { right, bottom: Math.max(0, window.innerHeight - rect.top + 4) };
}

function StepActionsMenu({ step, context }: { step: MacroStep; context: RowContext }) {
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);
  const menuOpen = placement !== null;
  const button = useRef<HTMLButtonElement>(null);
  const close = () => setPlacement(null);
  useEscapeLayer(menuOpen, close);
  useEffect(() => {
    if (!menuOpen) return;
    window.addEventListener('scroll', close, true);
    window.addEventListener('resize', close);
    return () => {
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('resize', close);
    };
  }, [menuOpen]);
  const position = context.positions.get(step.id) ?? -1;
  const { drag } = context;
  const menuItems = [
    { label: 'Move up', disabled: position <= 0, danger: false, run: () => context.onMoveStep(step.id, 'up') },
    {
      label: 'Move down',
      disabled: position < 0 || position >= context.steps.length - 1,
      danger: false,
      run: () => context.onMoveStep(step.id, 'down'),
    },
    { label: 'Delete', disabled: false, danger: true, run: () => context.onDeleteStep(step.id) },
  ];
  const classes = ['step-row'];
  if (drag.draggedId === step.id) classes.push('step-row--dragged');
  if (drag.hoveredId === step.id) classes.push('step-row--target');
  return (
    <div class={classes.join(' ')} data-step-id={step.id} data-step-type={step.type} {...dragProps(step.id, drag)}>
      <GripVertical size={14} class="step-row__grip" aria-hidden="true" />
      <span class="step-row__number">{context.numbers.get(step.id) ?? 0}</span>
      <div class="step-row__text">
        <span class="step-row__summary" title={step.summary}>
          {step.summary}
        </span>
        <span class="step-row__detail">{stepDetail(step)}</span>
      </div>
      <div class="step-row__menu">
        <button
          ref={button}
          type="button"
          class="icon-button step-row__menu-button"
          aria-label="Step actions"
          aria-expanded={menuOpen}
          onClick={() => setPlacement(menuOpen || !button.current ? null : placeMenu(button.current))}
        >
          <Ellipsis size={16} aria-hidden="true" />
        </button>
        {placement ? (
          <div
            class="step-menu"
            role="menu"
            style={{
              right: `${placement.right}px`,
              top: placement.top === undefined ? undefined : `${placement.top}px`,
              bottom: placement.bottom === undefined ? undefined : `${placement.bottom}px`,
            }}
            onMouseLeave={close}
          >
            {menuItems.map(({ label, disabled, danger, run }) => (
              <button
                key={label}
                type="button"
                role="menuitem"
                class={danger ? 'step-menu__danger' : undefined}
                disabled={disabled}
                onClick={() => {
                  close();
                  run();
                }}
              >
                {label}
              </button>
            ))}
          </div>
        ) : null}
      </div>
    </div>
  );
}

function StepEntry({ step, context }: { step: MacroStep; context: RowContext }) {
  const config = step.metadata?.pixelWaitConfig as PixelWaitConfig | undefined;
  if (step.type === 'pixel_wait' && config) {
    return (
      <PixelWaitEditor
        config={config}
        onChange={(next) => context.onUpdatePixelWait(step.id, next)}
        onDelete={() => context.onDeleteStep(step.id)}
      />
    );
  }
  return <StepActionsMenu step={step} context={context} />;
}

function LoopLabel({ section, onRename }: { section: LoopSectionModel; onRename: (label: string) => void }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const start = () => {
    setText(section.label ?? '');
    setEditing(true);
  };
  const commit = () => {
    if (!editing) return;
    setEditing(false);
    onRename(text.trim());
  };
  if (!editing) {
    return (
      <>
        <span class="loop-section__label" title="Double-click to rename" onDblClick={start}>
          {section.label ?? 'Loop'}
        </span>
        <button type="button" class="icon-button loop-section__hover" aria-label="Rename loop" onClick={start}>
          <Pencil size={14} aria-hidden="true" />
        </button>
      </>
    );
  }
  return (
    <span class="loop-section__rename">
      <input
        type="text"
        data-own-escape
        class="macro-input macro-input--small"
        maxLength={MAX_LOOP_LABEL_LENGTH}
        value={text}
        ref={(element) => {
          if (element && document.activeElement !== element) {
            element.focus();
            element.select();
          }
        }}
        onInput={(event) => setText((event.target as HTMLInputElement).value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') commit();
          if (event.key === 'Escape') {
            event.stopPropagation();
            setEditing(false);
          }
        }}
        onBlur={commit}
      />
      <button type="button" class="icon-button" aria-label="Save loop name" onMouseDown={(event) => event.preventDefault()} onClick={commit}>
        <Check size={14} aria-hidden="true" />
      </button>
      <button
        type="button"
        class="icon-button"
        aria-label="Cancel renaming"
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => setEditing(false)}
      >
        <X size={14} aria-hidden="true" />
      </button>
    </span>
  );
}

function LoopSection({
  section,
  context,
  collapsed,
  onToggle,
  onAskDelete,
}: {
  section: LoopSectionModel;
  context: RowContext;
  collapsed: boolean;
  onToggle: () => void;
  onAskDelete: () => void;
}) {
  const { drag, viewMode } = context;
  const markers = [section.start.id, section.end.id];
  const classes = ['loop-section'];
  if (markers.includes(drag.hoveredId ?? '')) classes.push('loop-section--target');
  if (markers.includes(drag.draggedId ?? '')) classes.push('loop-section--dragged');
  const shown = section.inner.filter((step) => isShown(step, viewMode));
  const count = collapsedStepCount(section, viewMode);
  return (
    <div class={classes.join(' ')} data-loop-id={section.loopId}>
      <div class="loop-section__header" {...dragProps(section.start.id, drag)}>
        <GripVertical size={14} class="step-row__grip" aria-hidden="true" />
        <Repeat size={14} aria-hidden="true" />
        <LoopLabel section={section} onRename={(label) => context.onRenameLoop(section.loopId, label)} />
        <span class="loop-section__badge">{`${section.iterations}×`}</span>
        {collapsed ? <span class="loop-section__badge">{`${count} ${count === 1 ? 'step' : 'steps'}`}</span> : null}
        <span class="loop-section__spacer" />
        <button
          type="button"
          class="icon-button"
          aria-label={collapsed ? 'Expand loop' : 'Collapse loop'}
          aria-expanded={!collapsed}
          onClick={onToggle}
        >
          {collapsed ? <ChevronRight size={16} aria-hidden="true" /> : <ChevronDown size={16} aria-hidden="true" />}
        </button>
        <button type="button" class="icon-button loop-section__hover" aria-label="Delete loop" onClick={onAskDelete}>
          <Trash2 size={14} aria-hidden="true" />
        </button>
      </div>
      {collapsed ? null : (
        <div class="loop-section__body">
          {shown.length === 0 ? (
            <p class="loop-section__empty">No steps inside this loop</p>
          ) : (
            shown.map((step) => <StepEntry key={step.id} step={step} context={context} />)
          )}
        </div>
      )}
      <div class="loop-section__footer" {...dragProps(section.end.id, drag)}>
        <GripVertical size={12} class="step-row__grip" aria-hidden="true" />
        End Loop
      </div>
    </div>
  );
}

export function DeleteLoopDialog({
  loop,
  onCancel,
  onConfirm,
}: {
  loop: { id: string; label?: string } | null;
  onCancel: () => void;
  onConfirm: (loopId: string) => void;
}) {
  const named = loop?.label ? `"${loop.label}" ` : '';
  return (
    <Modal open={loop !== null} onClose={onCancel} labelledBy="delete-loop-title" class="macro-dialog macro-dialog--small">
      <h2 id="delete-loop-title" class="dialog-title">
        <Trash2 size={18} aria-hidden="true" /> Delete loop?
      </h2>
      <p class="macro-dialog__text">{`This will remove the ${named}loop start and end markers. Steps inside the loop will be kept.`}</p>
      <div class="macro-dialog__actions">
        <button type="button" class="macro-button macro-button--ghost" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" class="macro-button macro-button--danger" onClick={() => loop && onConfirm(loop.id)}>
          Delete Loop
        </button>
      </div>
    </Modal>
  );
}

function StepListView(props: StepListProps) {
  const { steps, viewMode } = props;
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const [loopToDelete, setLoopToDelete] = useState<{ id: string; label?: string } | null>(null);
  const sections = useMemo(() => buildSections(steps), [steps]);
  const context: RowContext = {
    ...props,
    numbers: useMemo(() => numberSteps(sections, viewMode), [sections, viewMode]),
    positions: useMemo(() => new Map(steps.map((step, index) => [step.id, index])), [steps]),
  };
  const hidden = viewMode === 'simple' ? hiddenStepCount(steps) : 0;

  return (
    <div class="step-list">
      {sections.map((section) => {
        if (section.kind === 'loop') {
          return (
            <LoopSection
              key={section.start.id}
              section={section}
              context={context}
              collapsed={collapsed.has(section.loopId)}
              onToggle={() =>
                setCollapsed((current) => {
                  const next = new Set(current);
                  if (!next.delete(section.loopId)) next.add(section.loopId);
                  return next;
                })
              }
              onAskDelete={() => setLoopToDelete({ id: section.loopId, label: section.label })}
            />
          );
        }
        if (viewMode === 'simple' && MINOR_STEP_TYPES.has(section.step.type)) return null;
        return <StepEntry key={section.step.id} step={section.step} context={context} />;
      })}
      {hidden > 0 ? <p class="step-list__hidden">{hiddenStepLine(hidden)}</p> : null}
      <DeleteLoopDialog
        loop={loopToDelete}
        onCancel={() => setLoopToDelete(null)}
        onConfirm={(loopId) => {
          setLoopToDelete(null);
          props.onDeleteLoop(loopId);
        }}
      />
    </div>
  );
}

// Rendered again only when the steps, the view or a handler changes: a key typed into the macro's name leaves
// every row as it was, however long the recording.
export const StepList = memo(StepListView);
