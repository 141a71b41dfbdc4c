// The text of a save: the same JSON as the saved record serialised whole, joined from pieces that are kept
// between saves. A library list is never changed in place (every change replaces it), so the text of a list
// holds as long as the list itself; an edit to one macro re-serialises that macro's lists alone, not the
// whole library.
import type { RunSettings } from './app_state';
import { buildSavedState } from './app_state';
import type { MacroItem } from './macro_model';

const listTexts = new WeakMap<readonly unknown[], string>();

function listText(list: readonly unknown[]): string {
  let text = listTexts.get(list);
  if (text === undefined) {
    text = JSON.stringify(list);
    listTexts.set(list, text);
  }
  return text;
}

// Serialises the lists of a library ahead of its first save, one macro per task, so that the first edit after a
// load does not pay for the whole library at once. Returns a function that stops it.
export function prepareSavedStateText(
  macros: readonly MacroItem[],
  later: (work: () => void) => unknown = (work) => setTimeout(work, 0),
): () => void {
  let next = 0;
  let stopped = false;
  const step = () => {
    if (stopped || next >= macros.length) return;
    const macro = macros[next++];
    if (Array.isArray(macro.rawEvents)) listText(macro.rawEvents);
    if (Array.isArray(macro.groupedEvents)) listText(macro.groupedEvents);
    later(step);
  };
  later(step);
  return () => {
    stopped = true;
  };
}

// One macro's record as `macroToRecord` gives it, keys in the same order.
function macroText(macro: MacroItem, position: number): string {
  const head = JSON.stringify({
    id: macro.id,
    name: macro.label,
    colorId: macro.colorId,
    colorHex: macro.accent,
    iconId: macro.iconId,
    active: macro.active,
    order: position,
  });
  let text = head.slice(0, -1);
  if (Array.isArray(macro.rawEvents)) text += `,"rawEvents":${listText(macro.rawEvents)}`;
  if (Array.isArray(macro.groupedEvents)) text += `,"groupedEvents":${listText(macro.groupedEvents)}`;
  if (macro.shortcut) text += `,"shortcut":${JSON.stringify(macro.shortcut)}`;
  return `${text}}`;
}

// The arguments of `save_app_state` as JSON text: `{"state": <the record of buildSavedState>}`.
export function savedStateArgsText(
  macros: readonly MacroItem[],
  settings: RunSettings,
  lastRunTimestamp: number | null,
  nextRunTimestamp: number | null,
): string {
  const { settings: settingsRecord, window } = buildSavedState([], settings, lastRunTimestamp, nextRunTimestamp);
  const sorted = [...macros].sort((a, b) => a.order - b.order);
  // Joined with `+`, not `join`: the engine keeps the pieces linked and copies them once, when the message is
  // handed to the bridge, instead of once more here.
  let text = '{"state":{"macros":[';
  sorted.forEach((macro, position) => {
    text = text + (position === 0 ? '' : ',') + macroText(macro, position);
  });
  return `${text}],"settings":${JSON.stringify(settingsRecord)},"window":${JSON.stringify(window)}}}`;
}
