// The macro manager's changes to the library and to the editor's draft, as pure functions that answer new lists.
import type { MacroEvent } from '../../contracts';
import {
  cloneEvents,
  cloneGroups,
  colorById,
  iconById,
  newMacroId,
  nextMacroColorId,
  renumberMacros,
  type IdSource,
  type MacroItem,
  type MacroStep,
} from './macro_model';
import {
  loopIdOf,
  loopIterationsOf,
  loopStartSummary,
  makeLoopMarkers,
  makePixelWaitStep,
  pixelWaitSummary,
  singleStepFallback,
  type PixelWaitConfig,
} from './steps';

export interface MacroDraft {
  id: string;
  name: string;
  colorId: string;
  iconId: string;
  active: boolean;
  order: number;
  rawEvents: MacroEvent[];
  groupedEvents: MacroStep[];
  shortcut?: string;
}

export interface MacroEditorState {
  mode: 'add' | 'edit';
  draft: MacroDraft;
  originalId?: string;
}

// `list` with the item at `from` taken out and put in at `to`: moved forwards it lands after the item that was
// at `to`, backwards before it.
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  if (from === to || from < 0 || to < 0 || from >= list.length || to >= list.length) return [...list];
  const copy = [...list];
  const [item] = copy.splice(from, 1);
  copy.splice(to, 0, item);
  return copy;
}

export function newDraft(macros: readonly MacroItem[], source: IdSource): MacroDraft {
  return {
    id: newMacroId(source),
    name: `Macro ${macros.length + 1}`,
    colorId: nextMacroColorId(macros, source.random),
    iconId: 'activity',
    active: true,
    order: macros.length,
    rawEvents: [],
    groupedEvents: [],
  };
}

export function draftFromMacro(macro: MacroItem): MacroDraft {
  const draft: MacroDraft = {
    id: macro.id,
    name: macro.label,
    colorId: macro.colorId,
    iconId: macro.iconId,
    active: macro.active,
    order: macro.order,
    rawEvents: cloneEvents(macro.rawEvents),
    groupedEvents: cloneGroups(macro.groupedEvents),
  };
  if (macro.shortcut) draft.shortcut = macro.shortcut;
  return draft;
}

export function toggleActivation(macros: readonly MacroItem[], id: string): MacroItem[] {
  return macros.map((macro) => (macro.id === id ? { ...macro, active: !macro.active } : macro));
}

export function deleteStep(steps: readonly MacroStep[], id: string): MacroStep[] {
  return steps.filter((step) => step.id !== id);
}

export function moveStep(steps: readonly MacroStep[], id: string, direction: 'up' | 'down'): MacroStep[] {
  const index = steps.findIndex((step) => step.id === id);
  const other = direction === 'up' ? index - 1 : index + 1;
  if (index < 0 || other < 0 || other >= steps.length) return [...steps];
  const copy = [...steps];
  [copy[index], copy[other]] = [copy[other], copy[index]];
  return copy;
}

// Dragging one step onto another; nothing when either is unknown or they are the same.
export function reorderSteps(steps: readonly MacroStep[], draggedId: string, targetId: string): MacroStep[] {
  const from = steps.findIndex((step) => step.id === draggedId);
  const to = steps.findIndex((step) => step.id === targetId);
  if (from < 0 || to < 0 || from === to) return [...steps];
  return moveItem(steps, from, to);
}

// A new loop around every step of the draft; a second loop therefore wraps the first.
export function addLoop(
  steps: readonly MacroStep[],
  iterations: number,
  label: string | undefined,
  source: IdSource,
): MacroStep[] {
  const [start, end] = makeLoopMarkers(iterations, label, source);
  return [start, ...steps, end];
}

// Both markers go; the steps between them stay.
export function deleteLoop(steps: readonly MacroStep[], loopId: string): MacroStep[] {
  return steps.filter((step) => loopIdOf(step) !== loopId);
}

export function renameLoop(steps: readonly MacroStep[], loopId: string, label: string): MacroStep[] {
  return steps.map((step) => {
    if (step.type !== 'loop_start' || loopIdOf(step) !== loopId) return step;
    const iterations = loopIterationsOf(step);
    const metadata: Record<string, unknown> = { ...(step.metadata ?? {}) };
    if (label) metadata.label = label;
    else delete metadata.label;
    return { ...step, summary: loopStartSummary(iterations, label || undefined), metadata };
  });
}

export function addPixelWait(steps: readonly MacroStep[], source: IdSource): MacroStep[] {
  return [...steps, makePixelWaitStep(source)];
}

export function updatePixelWait(steps: readonly MacroStep[], id: string, config: PixelWaitConfig): MacroStep[] {
  return steps.map((step) =>
    step.id === id
      ? { ...step, summary: pixelWaitSummary(config), metadata: { ...(step.metadata ?? {}), pixelWaitConfig: config } }
      : step,
  );
}

// The draft written back into the library: appended in mode add, in place (order kept) in mode edit.
export function saveDraft(macros: readonly MacroItem[], editor: MacroEditorState, source: IdSource): MacroItem[] {
  const { draft } = editor;
  const icon = iconById(draft.iconId);
  const color = colorById(draft.colorId);
  const name = draft.name.trim();
  const appearance = { accent: color.value, colorId: color.id, iconId: icon.id, icon };
  const contents = {
    active: draft.active,
    rawEvents: cloneEvents(draft.rawEvents),
    groupedEvents: cloneGroups(draft.groupedEvents),
    shortcut: draft.shortcut || undefined,
  };
  if (editor.mode === 'add') {
    const added: MacroItem = {
      id: draft.id || newMacroId(source),
      label: name || `Macro ${macros.length + 1}`,
      ...appearance,
      ...contents,
      order: macros.reduce((highest, macro) => Math.max(highest, macro.order + 1), 0),
    };
    if (!added.shortcut) delete added.shortcut;
    return renumberMacros([...macros, added]);
  }
  return renumberMacros(
    macros.map((macro) => {
      if (macro.id !== editor.originalId) return macro;
      const saved: MacroItem = { ...macro, label: name || macro.label, ...appearance, ...contents };
      if (!saved.shortcut) delete saved.shortcut;
      return saved;
    }),
  );
}

export function deleteMacro(macros: readonly MacroItem[], id: string): MacroItem[] {
  return renumberMacros(macros.filter((macro) => macro.id !== id));
}

// A macro whose deletion the store refused, back where it stood (`macro` keeps its order from before the delete).
export function restoreMacro(macros: MacroItem[], macro: MacroItem): MacroItem[] {
  if (macros.some((item) => item.id === macro.id)) return macros;
  return renumberMacros([...macros, { ...macro, order: macro.order - 0.5 }]);
}

// A save the store refused, taken back: the macro as the store holds it (`stored`), or no macro when it was new.
export function revertSave(macros: readonly MacroItem[], id: string, stored: MacroItem | undefined): MacroItem[] {
  if (!stored) return deleteMacro(macros, id);
  return macros.map((macro) => (macro.id === id ? stored : macro));
}

// A finished recording lands in the draft: its events, and its steps or one fallback step over the events.
export function draftWithRecording(
  draft: MacroDraft,
  recorded: { events: readonly MacroEvent[]; groups: readonly MacroStep[] },
  source: IdSource,
): MacroDraft {
  const groupedEvents =
    recorded.groups.length > 0 ? cloneGroups(recorded.groups) : singleStepFallback(recorded.events, source);
  return { ...draft, rawEvents: cloneEvents(recorded.events), groupedEvents };
}

// Dragging one displayed card onto another: the displayed macros take their new positions as `order`; macros
// that are not displayed keep theirs.
export function reorderDisplayed(
  macros: readonly MacroItem[],
  displayed: readonly MacroItem[],
  draggedId: string,
  targetId: string,
): MacroItem[] | null {
  const from = displayed.findIndex((macro) => macro.id === draggedId);
  const to = displayed.findIndex((macro) => macro.id === targetId);
  if (from < 0 || to < 0 || from === to) return null;
  const orders = new Map(moveItem(displayed, from, to).map((macro, position) => [macro.id, position]));
  return macros.map((macro) => (orders.has(macro.id) ? { ...macro, order: orders.get(macro.id)! } : macro));
}
