// The editor's recorded steps that no save has kept, as the back end holds them: what the page sends while such
// steps are in the editor, how a draft put aside by an earlier quit comes back, and the one sender that keeps
// the back end up to date without flooding it. Pure: the bridge comes in as a function.
import type { MacroEvent } from '../../contracts';
import { STORE_IDLE, type OpenEditorState } from './editor_session';
import { draftWithRecording, type MacroDraft } from './library';
import type { IdSource, MacroItem, MacroStep } from './macro_model';

export interface UnsavedRecordingRecord {
  mode: 'add' | 'edit';
  originalId?: string;
  draft: MacroDraft;
  // The editor records: the back end writes the recording so far with this draft every few seconds, and at a
  // quit that cannot ask, under `recording`.
  recordingUnderWay?: true;
}

// What the back end must hold for this editor: its draft while it has unsaved recorded steps or records, else
// nothing. A recording under way is unsaved steps too.
export function unsavedRecordingOf(editor: OpenEditorState | null, recording: boolean): UnsavedRecordingRecord | null {
  if (!editor || (!editor.unsavedRecording && !recording)) return null;
  const record: UnsavedRecordingRecord = { mode: editor.mode, draft: editor.draft };
  if (editor.originalId !== undefined) record.originalId = editor.originalId;
  if (recording) record.recordingUnderWay = true;
  return record;
}

// A draft waiting for the user's answer: the one in the draft's place (`file` null), which the back end holds,
// or one set aside beside it, by its file's name.
export interface WaitingRecording {
  file: string | null;
  record: unknown;
}

// The back end's answer to `take_unsaved_recording`: the drafts to offer, in the order they are offered, and
// where each file that could not be read as such steps was moved.
export interface TakenRecording {
  waiting: WaitingRecording[];
  unreadable: string[];
}

export function readTakenRecording(value: unknown): TakenRecording {
  if (!isObject(value)) return { waiting: [], unreadable: [] };
  const waiting: WaitingRecording[] = [];
  if (value.record !== null && value.record !== undefined) waiting.push({ file: null, record: value.record });
  for (const entry of Array.isArray(value.setAside) ? value.setAside : []) {
    if (isObject(entry) && typeof entry.file === 'string') waiting.push({ file: entry.file, record: entry.record });
  }
  const unreadable = Array.isArray(value.unreadable) ? value.unreadable.filter((path): path is string => typeof path === 'string') : [];
  return { waiting, unreadable };
}

// What the offer shows for one waiting draft: the editor that Restore reopens.
export interface RecoveryOffer {
  file: string | null;
  editor: OpenEditorState;
}

// The waiting drafts that reopen an editor are offered one after the other; the others (no steps to restore)
// are let go.
export function recoveryOffers(waiting: readonly WaitingRecording[], macros: readonly StoredSteps[], ids: IdSource) {
  const offers: RecoveryOffer[] = [];
  const letGo: (string | null)[] = [];
  for (const { file, record } of waiting) {
    const editor = recoveredEditor(record, macros, ids);
    if (editor) offers.push({ file, editor });
    else letGo.push(file);
  }
  return { offers, letGo };
}

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object' && !Array.isArray(value);

function readDraft(value: unknown): MacroDraft | null {
  if (!isObject(value)) return null;
  const { id, name, rawEvents, groupedEvents } = value;
  if (typeof id !== 'string' || typeof name !== 'string' || !Array.isArray(rawEvents) || !Array.isArray(groupedEvents)) return null;
  return value as unknown as MacroDraft;
}

// A recording that was under way at the quit, as far as it had come: it takes the draft's steps, as its stop
// would have. Null when it had taken nothing yet.
function recordingSoFar(draft: MacroDraft, recording: unknown, ids: IdSource): MacroDraft | null {
  if (!isObject(recording) || !Array.isArray(recording.events) || !Array.isArray(recording.groupedEvents)) return null;
  if (recording.events.length === 0) return null;
  return draftWithRecording(draft, { events: recording.events as MacroEvent[], groups: recording.groupedEvents as MacroStep[] }, ids);
}

// What a recovered edit is matched with: the stored macro and its steps.
export type StoredSteps = Pick<MacroItem, 'id'> & Partial<Pick<MacroItem, 'groupedEvents'>>;

const sameSteps = (a: readonly unknown[], b: readonly unknown[] | undefined) => !!b && JSON.stringify(a) === JSON.stringify(b);

// The editor that a recovered draft reopens, with its steps still unsaved; null for a value that is no draft, or
// whose steps are none or the stored macro's own (a recording over them that had taken nothing yet). An edit
// whose macro has gone since becomes a new macro, so the steps are not lost with it.
export function recoveredEditor(value: unknown, macros: readonly StoredSteps[], ids: IdSource): OpenEditorState | null {
  if (!isObject(value)) return null;
  const read = readDraft(value.draft);
  if (!read) return null;
  const originalId = typeof value.originalId === 'string' ? value.originalId : undefined;
  const stored = value.mode === 'edit' && originalId !== undefined ? macros.find((macro) => macro.id === originalId) : undefined;
  const recorded = value.recordingUnderWay === true ? recordingSoFar(read, value.recording, ids) : null;
  if (value.recordingUnderWay === true && !recorded && stored && sameSteps(read.groupedEvents, stored.groupedEvents)) return null;
  const draft = recorded ?? read;
  if (groupedStepCount(draft) === 0) return null;
  const editing = stored !== undefined;
  return editing
    ? { mode: 'edit', originalId, draft, store: STORE_IDLE, unsavedRecording: true }
    : { mode: 'add', draft, store: STORE_IDLE, unsavedRecording: true };
}

export function groupedStepCount(draft: Pick<MacroDraft, 'groupedEvents'>): number {
  return draft.groupedEvents.length;
}

// How the back end is brought from what it holds to the editor's record: the whole record (or null), or, when
// only a few fields changed, those fields alone (a JSON merge patch: null removes a member), so that a key typed
// into the name costs what the key costs, whatever the steps weigh.
export type UnsavedRecordingMessage =
  | { command: 'keep_unsaved_recording'; args: { draft: UnsavedRecordingRecord | null } }
  | { command: 'amend_unsaved_recording'; args: { changes: Record<string, unknown> } };

// The record's members that a change of fields may carry; the lists are only ever sent whole, with the record.
const LISTS = new Set(['rawEvents', 'groupedEvents']);

type Fields = Record<string, unknown>;

// The changed members of `next` against `held`, or null when one of them cannot be sent as a change of fields
// (an object or a list, which a merge patch would merge into rather than replace).
function changedFields(held: Fields, next: Fields, skip: ReadonlySet<string>): Fields | null {
  const changes: Fields = {};
  for (const key of new Set([...Object.keys(held), ...Object.keys(next)])) {
    if (skip.has(key) || held[key] === next[key]) continue;
    const value = next[key];
    if (value !== null && typeof value === 'object') return null;
    changes[key] = value === undefined ? null : value;
  }
  return changes;
}

// What to send, given what the back end holds (`held`; null when that is not known, after a refused call):
// nothing when it holds this record already.
export function unsavedRecordingMessage(
  held: { value: UnsavedRecordingRecord | null } | null,
  next: UnsavedRecordingRecord | null,
): UnsavedRecordingMessage | null {
  const whole: UnsavedRecordingMessage = { command: 'keep_unsaved_recording', args: { draft: next } };
  if (held === null) return whole;
  const before = held.value;
  if (before === next) return null;
  if (before === null || next === null) return whole;
  const { draft: beforeDraft, ...beforeRest } = before;
  const { draft: nextDraft, ...nextRest } = next;
  // Another editor's draft, new lists, or a recording started or ended: a new record.
  if (beforeDraft.id !== nextDraft.id || beforeDraft.rawEvents !== nextDraft.rawEvents || beforeDraft.groupedEvents !== nextDraft.groupedEvents)
    return whole;
  if (before.recordingUnderWay !== next.recordingUnderWay) return whole;
  const top = changedFields(beforeRest, nextRest, new Set());
  const fields = beforeDraft === nextDraft ? {} : changedFields(beforeDraft as unknown as Fields, nextDraft as unknown as Fields, LISTS);
  if (top === null || fields === null) return whole;
  const changes: Fields = { ...top };
  if (Object.keys(fields).length > 0) changes.draft = fields;
  if (Object.keys(changes).length === 0) return null;
  return { command: 'amend_unsaved_recording', args: { changes } };
}

export interface LatestSender<T> {
  update(value: T): void;
}

// Sends each new value, one call at a time: a value that comes while a call is under way waits, and only the
// latest waiting one is sent. The back end thus sees the values in order and ends with the latest, however
// fast the editor changes. `send` is told what the receiver holds (null when that is not known, after a
// refused call), so that it can send only what changed.
// `held`: what the receiver holds before the first call.
export function createLatestSender<T>(
  send: (value: T, held: { value: T } | null) => Promise<unknown>,
  onError: (reason: unknown) => void,
  held: T,
): LatestSender<T> {
  let sending = false;
  let sent: { value: T } | null = { value: held };
  let waiting: { value: T } | null = null;
  const pump = () => {
    if (sending || !waiting) return;
    const { value } = waiting;
    waiting = null;
    if (sent && sent.value === value) return;
    sending = true;
    send(value, sent)
      .then(() => {
        sent = { value };
      })
      .catch((reason: unknown) => {
        // Not kept: the next change sends again whatever it is.
        sent = null;
        onError(reason);
      })
      .finally(() => {
        sending = false;
        pump();
      });
  };
  return {
    update(value: T) {
      waiting = { value };
      pump();
    },
  };
}
