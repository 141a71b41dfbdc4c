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

// The recording's stop shortcut leaves its keys as the last two steps: Escape, after a step naming the modifier.
// Control is the stop modifier on this desktop, so it counts beside the Command names.
export function endsWithStopShortcut(steps: readonly MacroStep[]): boolean {
  if (steps.length < 2) return false;
  const last = steps[steps.length - 1].summary ?? '';
  const before = steps[steps.length - 2].summary ?? '';
  return last.includes('Esc') && /Command|Cmd|Control|Ctrl/.test(before);
}

// Drops the last two steps and keeps only the raw events that the remaining steps reference, in recorded order.
export function withoutStopShortcut(recorded: RecordedData): RecordedData {
  const groups = recorded.groups.slice(0, Math.max(0, recorded.groups.length - 2));
  const referenced = new Set<number>();
  for (const group of groups) for (const index of group.eventIndices ?? []) referenced.add(index);
  const events = recorded.events.filter((_, index) => referenced.has(index));
  return { events, groups, eventCount: events.length };
}

export function failureWithReason(prefix: string, reason: string | null | undefined): string {
  return `${prefix}${reason || 'Unknown error'}`;
}
