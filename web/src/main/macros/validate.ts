// Checks of a macro before it is played, and the cleaning of an event list for a test playback. Pure.
import type { MacroEvent } from '../../contracts';
import type { MacroStep } from './macro_model';
import { loopIdOf } from './steps';

export interface ValidationIssue {
  type: 'error' | 'warning';
  message: string;
  field: string;
}

export interface PlayableMacro {
  label?: string;
  active?: boolean;
  rawEvents?: readonly MacroEvent[];
  groupedEvents?: readonly MacroStep[];
}

const LOOPS = 'groupedEvents';

export function validateForPlayback(macro: PlayableMacro): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  const eventCount = macro.rawEvents?.length ?? 0;
  if (eventCount === 0) issues.push({ type: 'error', message: 'Macro has no recorded events.', field: 'rawEvents' });
  if (!macro.label || macro.label.trim() === '') {
    issues.push({ type: 'warning', message: 'Macro has no name.', field: 'label' });
  }
  if (!macro.active) issues.push({ type: 'warning', message: 'Macro is currently disabled.', field: 'active' });
  if (eventCount === 1) {
    issues.push({
      type: 'warning',
      message: 'Macro contains only a single event; playback may be trivial.',
      field: 'rawEvents',
    });
  }
  if (macro.groupedEvents && macro.groupedEvents.length > 0) {
    const starts = new Set<string>();
    const ends = new Set<string>();
    for (const step of macro.groupedEvents) {
      const loopId = loopIdOf(step);
      if (loopId === undefined) continue;
      if (step.type === 'loop_start') starts.add(loopId);
      if (step.type === 'loop_end') ends.add(loopId);
    }
    for (const loopId of starts) {
      if (!ends.has(loopId)) {
        issues.push({ type: 'error', message: 'A loop start marker has no matching loop end.', field: LOOPS });
      }
    }
    for (const loopId of ends) {
      if (!starts.has(loopId)) {
        issues.push({ type: 'error', message: 'A loop end marker has no matching loop start.', field: LOOPS });
      }
    }
  }
  return issues;
}

// Events with a finite time >= 0, coordinates raised to at least 0 (null counts as 0), sorted by time (stable).
export function sanitizeEvents(events: readonly MacroEvent[]): MacroEvent[] {
  return events
    .filter((event) => typeof event.time === 'number' && Number.isFinite(event.time) && event.time >= 0)
    .map((event) => {
      const copy = { ...event };
      if ('x' in event && event.x !== undefined) copy.x = Math.max(0, event.x ?? 0);
      if ('y' in event && event.y !== undefined) copy.y = Math.max(0, event.y ?? 0);
      return copy;
    })
    .sort((a, b) => a.time - b.time);
}
