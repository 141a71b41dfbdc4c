// What the runs code reads of a macro. The macro library owns the full model;
// this file names only the members a run needs, so the run code does not depend on the editor's step types.

// The most macros the library holds, and so the most a run plans from.
export const MAX_MACRO_SLOTS = 128;

export interface RunnableMacro {
  id: string;
  label: string;
  accent: string;
  iconId: string;
  active: boolean;
  order: number;
  rawEvents?: unknown[];
  groupedEvents?: unknown[];
}

// Turns a macro's steps into its timed event list, loops expanded.
export type FlattenSteps = (steps: unknown[]) => unknown[];

// The run settings' time texts, as the macro library reads them.
export { formatClockTime, normalizeTimeText, parseDurationText, timeTextToSeconds } from './time_text';

// A macro's icon, as the views that list macros show it.
export { MacroIconGlyph } from './macro_icons';
