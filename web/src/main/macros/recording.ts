// The page's side of a recording, as pure functions: reading the stop's answer or event, the stop-shortcut check
// and the trimming of the shortcut's steps.
import type { AutomationResult, MacroEvent, RecordingStopData } from '../../contracts';
import { cloneEvents, cloneGroups, type MacroStep } from './macro_model';

export interface RecordingState {
  isRecording: boolean;
  events: MacroEvent[];
  groups: MacroStep[];
  eventCount: number;
}

export const IDLE_RECORDING: RecordingState = { isRecording: false, events: [], groups: [], eventCount: 0 };

export interface RecordedData {
  events: MacroEvent[];
  groups: MacroStep[];
  eventCount: number;
}

// The stop command's answer: the recording when it succeeded with an event list, else null.
export function recordingFromStopAnswer(
  answer: AutomationResult<RecordingStopData> | null | undefined,
): RecordedData | null {
  const data = answer?.data;
  if (!answer?.success || !data || !Array.isArray(data.events)) return null;
  const events = cloneEvents(data.events);
  return {
    events,
    groups: Array.isArray(data.groupedEvents) ? cloneGroups(data.groupedEvents) : [],
    eventCount: data.eventCount || events.length,
  };
}

// The `recording_stopped` event of a successful stop (from the page or the tray).
export function recordingFromStoppedEvent(payload: AutomationResult<RecordingStopData>): RecordedData {
  const data = payload.data ?? {};
  const events = cloneEvents(Array.isArray(data.events) ? data.events : []);
  return {
    events,
    groups: Array.isArray(data.groupedEvents) ? cloneGroups(data.groupedEvents) : [],
    eventCount: typeof data.eventCount === 'number' ? data.eventCount : events.length,
  };
}

// What the console gets about a stop: no event lists, only their sizes.
export function stopSummary(result: AutomationResult<RecordingStopData> | null | undefined, withMode: boolean) {
  const data = result?.data ?? undefined;
  const summary: Record<string, unknown> = {
    success: result?.success,
    error: result?.error,
    eventCount: data?.eventCount,
    events: Array.isArray(data?.events) ? data.events.length : undefined,
    groupedEvents: Array.isArray(data?.groupedEvents) ? data.groupedEvents.length : undefined,
  };
  if (withMode) summary.mode = data?.mode;
  return summary;
}

// How many of the last steps are the stop key. The recorder leaves the key out, so only a recording that kept it
// shows it: as one combined step of Control+Escape (Shift allowed; Cmd, which is Super here, and Alt make other
// keys), or as Escape after a step naming the modifier, Command counting beside Control as a Mac names it.
export function stopShortcutStepCount(steps: readonly MacroStep[]): number {
  if (steps.length === 0) return 0;
  const last = steps[steps.length - 1].summary ?? '';
  if (!last.includes('Esc')) return 0;
  if (/\b(Ctrl|Control)\b/.test(last) && !/Cmd|Command|Alt|Option/.test(last)) return 1;
  if (steps.length < 2) return 0;
  return /Command|Cmd|Control|Ctrl/.test(steps[steps.length - 2].summary ?? '') ? 2 : 0;
}

export function endsWithStopShortcut(steps: readonly MacroStep[]): boolean {
  return stopShortcutStepCount(steps) > 0;
}

// Drops the stop key's steps and keeps only the raw events that the remaining steps reference, in recorded order.
export function withoutStopShortcut(recorded: RecordedData): RecordedData {
  const groups = recorded.groups.slice(0, recorded.groups.length - stopShortcutStepCount(recorded.groups));
  const referenced = new Set<number>();
  for (const group of groups) for (const index of group.eventIndices ?? []) referenced.add(index);
  const events = recorded.events.filter((_, index) => referenced.has(index));
  return { events, groups, eventCount: events.length };
}

export function failureWithReason(prefix: string, reason: string | null | undefined): string {
  return `${prefix}${reason || 'Unknown error'}`;
}
