// The text of a save: the same JSON as the saved record serialised whole, joined from pieces that are kept
// between saves. A library list is never changed in place (every change replaces it), so the text of a list
// holds as long as the list itself; an edit to one macro re-serialises that macro's lists alone, not the
// whole library. The lists' texts cross to the native side once and are kept there (see the bridge), so a save
// after an edit hands over the edited lists alone instead of the whole library's text.
import type { KeptText, TextPart } from '../../bridge';
import type { RunSettings } from './app_state';
import { buildSavedState } from './app_state';
import { macroToRecord, type MacroItem } from './macro_model';

const listTexts = new WeakMap<readonly unknown[], string>();

function listText(list: readonly unknown[]): string {
  let text = listTexts.get(list);
  if (text === undefined) {
    text = JSON.stringify(list);
    listTexts.set(list, text);
  }
  return text;
}

// A list whose text is shorter than this crosses as part of the text around it: keeping it would save less than
// naming it costs.
const KEPT_LIST_CHARS = 4096;

function listPart(list: readonly unknown[]): TextPart {
  const text = listText(list);
  return text.length < KEPT_LIST_CHARS ? text : { key: list, text };
}

// The lists of a macro's stored record, as the record holds them: the item's own lists.
function macroLists(macro: MacroItem): (readonly unknown[])[] {
  return Object.values(macroToRecord(macro, 0, true)).filter((value): value is readonly unknown[] => Array.isArray(value));
}

// How long one task of the preparation below may serialise before it hands the texts over and yields.
const PREPARE_SLICE_MS = 8;

// Serialises the lists of a library ahead of its first save, a slice of macros per task, and hands their texts
// to `keep` (the native side keeps them), so that the first edit after a load does not pay for the whole library
// at once. Returns a function that stops it.
export function prepareSavedStateText(
  macros: readonly MacroItem[],
  later: (work: () => void) => unknown = (work) => setTimeout(work, 0),
  keep: (texts: KeptText[]) => unknown = () => undefined,
  now: () => number = () => performance.now(),
): () => void {
  let next = 0;
  let stopped = false;
  const step = () => {
    if (stopped) return;
    const started = now();
    const kept: KeptText[] = [];
    while (next < macros.length) {
      for (const list of macroLists(macros[next++])) {
        const part = listPart(list);
        if (typeof part !== 'string') kept.push(part);
      }
      if (now() - started >= PREPARE_SLICE_MS) break;
    }
    if (kept.length > 0) keep(kept);
    if (next < macros.length) later(step);
  };
  later(step);
  return () => {
    stopped = true;
  };
}

// The arguments of `save_app_state` as JSON text in parts: `{"state": <the record of buildSavedState>}`, each
// macro's record as `macroToRecord` gives it, keys in the same order, with its long lists as kept parts.
export function savedStateArgsParts(
  macros: readonly MacroItem[],
  settings: RunSettings,
  lastRunTimestamp: number | null,
  nextRunTimestamp: number | null,
): TextPart[] {
  const { settings: settingsRecord, window } = buildSavedState([], settings, lastRunTimestamp, nextRunTimestamp);
  const sorted = [...macros].sort((a, b) => a.order - b.order);
  const parts: TextPart[] = [];
  let literal = '{"state":{"macros":[';
  const list = (key: string, value: readonly unknown[]) => {
    literal += `${JSON.stringify(key)}:`;
    const part = listPart(value);
    if (typeof part === 'string') {
      literal += part;
      return;
    }
    parts.push(literal, part);
    literal = '';
  };
  // The record's own fields in its own order, so that a field the record gains is saved along this path too.
  sorted.forEach((macro, position) => {
    literal += position === 0 ? '{' : ',{';
    let first = true;
    for (const [key, value] of Object.entries(macroToRecord(macro, position, true))) {
      // As JSON.stringify does, a field without a value is left out.
      if (value === undefined) continue;
      literal += first ? '' : ',';
      first = false;
      if (Array.isArray(value)) list(key, value);
      else literal += `${JSON.stringify(key)}:${JSON.stringify(value)}`;
    }
    literal += '}';
  });
  parts.push(`${literal}],"settings":${JSON.stringify(settingsRecord)},"window":${JSON.stringify(window)}}}`);
  return parts;
}

// The same arguments as one text.
export function savedStateArgsText(
  macros: readonly MacroItem[],
  settings: RunSettings,
  lastRunTimestamp: number | null,
  nextRunTimestamp: number | null,
): string {
  return savedStateArgsParts(macros, settings, lastRunTimestamp, nextRunTimestamp)
    .map((part) => (typeof part === 'string' ? part : part.text))
    .join('');
}
