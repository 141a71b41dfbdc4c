// The page's side of a recording, as pure functions: reading the stop's answer or event, the live count, the
// stop-shortcut check and the trimming of the shortcut's step.
import type { AutomationResult, MacroEvent, RecordingStopData } from '../../contracts';
import { cloneEvents, cloneGroups, type MacroStep } from './macro_model';

export interface RecordingState {
  isRecording: boolean;
  events: MacroEvent[];
  groups: MacroStep[];
  eventCount: number;
  // The page has seen a recording end and none start since: a count that was on its way then is late, not a
  // recording the page missed.
  stopSeen?: boolean;
  // The last recording ended in a stop that failed: it is over, but nothing was taken from it.
  stopFailed?: boolean;
}

export const IDLE_RECORDING: RecordingState = { isRecording: false, events: [], groups: [], eventCount: 0 };

const STARTED: RecordingState = { isRecording: true, events: [], groups: [], eventCount: 0 };

// Everything that changes the page's recording state, from the back end's answers and events and from the
// editor opening on a macro.
export type RecordingAction =
  | { type: 'started' }
  | { type: 'stopped'; recorded: RecordedData }
  // A stop that failed, or a `recording_stopped` without success: the capture is over, the lists stay.
  | { type: 'stop-failed' }
  | { type: 'progress'; eventCount: number }
  // The editor opened: it shows the macro's recording, unless a recording is under way.
  | { type: 'editor-opened'; recorded: RecordedData }
  | { type: 'stop-shortcut-removed'; recorded: RecordedData };

export function reduceRecording(state: RecordingState, action: RecordingAction): RecordingState {
  switch (action.type) {
    case 'started':
      return STARTED;
    case 'stopped':
      return { isRecording: false, ...action.recorded, stopSeen: true };
    case 'stop-failed':
      return { ...state, isRecording: false, stopSeen: true, stopFailed: true };
    case 'progress':
      return withRecordingProgress(state, action.eventCount);
    case 'editor-opened':
      return state.isRecording ? state : { isRecording: false, ...action.recorded, stopSeen: state.stopSeen };
    case 'stop-shortcut-removed':
      return { ...state, ...action.recorded };
  }
}

// The back end's count of a running recording: the page follows it, and a page that did not know of the
// recording (loaded again meanwhile) takes the recording up, so that it never reads "not recording" while a
// capture runs. A count that arrives after the page saw the recording end is late and changes nothing.
export function withRecordingProgress(state: RecordingState, eventCount: number): RecordingState {
  if (state.isRecording) return state.eventCount === eventCount ? state : { ...state, eventCount };
  if (state.stopSeen) return state;
  return { ...STARTED, eventCount };
}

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

const ESCAPE_KEY_CODE = 53;

// The stop key's combinations, as modifier names: Control+Escape with or without Shift. Command here is the Super
// key, and Super+Escape is a key the user typed.
const STOP_KEY_MODIFIERS = ['ctrl', 'ctrl+shift'];

const MODIFIER_WORDS: Record<string, string> = {
  ctrl: 'ctrl',
  control: 'ctrl',
  cmd: 'cmd',
  command: 'cmd',
  shift: 'shift',
  alt: 'alt',
  option: 'alt',
  fn: 'fn',
};

// The key and the modifiers of a key-press step: from its metadata where the recorder wrote them, else read
// from its text ("Press Ctrl + Shift + Escape"); null when the step names no key.
function pressedKey(step: MacroStep): { escape: boolean; modifiers: string[] } | null {
  const metadata = step.metadata ?? {};
  if (typeof metadata.keyCode === 'number') {
    const names = Array.isArray(metadata.modifiers) ? metadata.modifiers.filter((name) => typeof name === 'string') : [];
    return { escape: metadata.keyCode === ESCAPE_KEY_CODE, modifiers: names as string[] };
  }
  const match = /^Press (.+)$/.exec((step.summary ?? '').trim());
  if (!match) return null;
  const parts = match[1].split('+').map((part) => part.trim());
  const key = parts.pop() ?? '';
  const modifiers = parts.map((part) => MODIFIER_WORDS[part.toLowerCase()] ?? part);
  return { escape: key === 'Escape' || key === 'Esc', modifiers };
}

export function isStopKeyStep(step: MacroStep): boolean {
  if (step.type !== 'key_press') return false;
  const pressed = pressedKey(step);
  if (!pressed?.escape) return false;
  const modifiers = [...new Set(pressed.modifiers)].sort().join('+');
  return STOP_KEY_MODIFIERS.includes(modifiers);
}

// How many of the last steps are the stop key: 1 when the last step is that key itself, else 0. Escape after a
// separate step of other keys (Ctrl+S, then Esc) is what the user typed, never the stop key.
export function stopShortcutStepCount(steps: readonly MacroStep[]): number {
  return steps.length > 0 && isStopKeyStep(steps[steps.length - 1]) ? 1 : 0;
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
