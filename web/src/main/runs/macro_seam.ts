// What the runs code reads of a macro and of the run settings' time texts. The macro library owns the full model;
// this file names only the members a run needs, so the run code does not depend on the editor's step types.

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

// HH:MM:SS; a two-part text counts as hours and minutes, each part cut to two characters.
export function normalizeTimeText(text: string | null | undefined): string {
  if (!text) return '00:00:00';
  const parts = text.split(':');
  return [0, 1, 2].map((index) => (parts[index] ?? '00').slice(0, 2).padStart(2, '0')).join(':');
}

function partSeconds(part: string | undefined): number {
  const value = Number(part);
  return Number.isFinite(value) ? value : 0;
}

export function timeTextToSeconds(text: string | null | undefined): number {
  const [hours, minutes, seconds] = normalizeTimeText(text).split(':');
  return partSeconds(hours) * 3600 + partSeconds(minutes) * 60 + partSeconds(seconds);
}

// The dashboard's reading: three parts are hours, minutes, seconds; two are minutes and seconds; else 0. A part
// that is no number makes the whole no number, which callers treat as no duration.
export function parseDurationText(text: string | null | undefined): number {
  const parts = (text ?? '').split(':').map((part) => Number(part));
  if (parts.length === 3) return parts[0] * 3600 + parts[1] * 60 + parts[2];
  if (parts.length === 2) return parts[0] * 60 + parts[1];
  return 0;
}

// The time of day in US English on the 12-hour clock, as in "3:05 PM".
export function formatClockTime(time: Date, timeZone?: string): string {
  return time.toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit', hour12: true, timeZone });
}
