// Reads the unsaved steps' journal as the application reads it at a start, without grouping the recorded
// events: the first line's record with each later complete line applied (a change of fields as a JSON merge
// patch, recorded events from their `from` on). A file of one whole record reads as that record.
import { readFileSync } from 'node:fs';

function mergePatch(target, patch) {
  if (patch === null || typeof patch !== 'object' || Array.isArray(patch)) return patch;
  const merged = target !== null && typeof target === 'object' && !Array.isArray(target) ? { ...target } : {};
  for (const [key, value] of Object.entries(patch)) {
    if (value === null) delete merged[key];
    else merged[key] = mergePatch(merged[key], value);
  }
  return merged;
}

// { record, events, lines }: `events` are the recording's events in the order recorded.
export function readDraftJournal(path) {
  const text = readFileSync(path, 'utf8');
  const lines = text.split('\n');
  let record = JSON.parse(lines[0]);
  let events = [];
  // The last piece follows the last line break: empty, or a line a kill cut short.
  for (const line of lines.slice(1, -1)) {
    if (line === '') continue;
    const entry = JSON.parse(line);
    if (entry.set) record = mergePatch(record, entry.set);
    else if (Array.isArray(entry.events)) events = [...events.slice(0, entry.from), ...entry.events];
  }
  return { record, events, lines: lines.length - 1 };
}
