// The scheduler's rules: which schedules fall due today or on a day tab, the tick that reminds and starts them,
// the queue of starts that wait for the current run, and the editor's save rule. Pure: now, ids and the run state
// are passed in; dates are read in the local time zone of the page.

export type Recurrence = 'none' | 'daily' | 'weekly' | 'weekdays';

export interface ScheduledRunRecord {
  id: string;
  title: string;
  macroIds: string[];
  startTime: string;
  recurrence: Recurrence | string;
  date?: string;
  enabled: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface ScheduleDraft {
  id?: string;
  title: string;
  macroIds: string[];
  startTime: string;
  recurrence: Recurrence | string;
  date: string;
  enabled: boolean;
}

export type SchedulerRunState = 'idle' | 'scheduled' | 'countdown' | 'running' | 'paused' | 'completed';

const DAY_MS = 86_400_000;
export const DEFAULT_LEAD_MINUTES = 2;
export const WEEKDAY_SHORT = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'] as const;
export const WEEKDAY_LONG = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'] as const;

const two = (value: number) => String(value).padStart(2, '0');

export function localDateText(time: Date): string {
  return `${time.getFullYear()}-${two(time.getMonth() + 1)}-${two(time.getDate())}`;
}

export function localTimeText(time: Date): string {
  return `${two(time.getHours())}:${two(time.getMinutes())}`;
}

// Minutes since local midnight of an "HH:MM" text, or null when it is no time of day.
export function startMinutes(startTime: string): number | null {
  const match = /^(\d{2}):(\d{2})$/.exec(startTime);
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  if (hours > 23 || minutes > 59) return null;
  return hours * 60 + minutes;
}

// A time of day as typed into the editor, as "HH:MM": "9:05" and "09:05" are 09:05; anything else ("2028",
// "25:00", "12:60", "noon") is no time, and null.
export function readTimeText(text: string): string | null {
  const match = /^\s*(\d{1,2}):(\d{2})\s*$/.exec(text);
  if (!match) return null;
  const time = `${match[1].padStart(2, '0')}:${match[2]}`;
  return startMinutes(time) === null ? null : time;
}

// Local midnight of a "YYYY-MM-DD" text, or null.
function localMidnight(date: string | undefined): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date ?? '');
  if (!match) return null;
  const day = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return Number.isNaN(day.getTime()) ? null : day;
}

// The weekday on which a weekly schedule repeats: that of its creation, in local time.
export function creationWeekday(record: Pick<ScheduledRunRecord, 'createdAt'>): number | null {
  const created = new Date(record.createdAt);
  return Number.isNaN(created.getTime()) ? null : created.getDay();
}

export function isDueToday(record: ScheduledRunRecord, now: Date): boolean {
  if (!record.enabled) return false;
  switch (record.recurrence) {
    case 'none':
      return record.date === localDateText(now);
    case 'daily':
      return true;
    case 'weekly':
      return creationWeekday(record) === now.getDay();
    case 'weekdays':
      return now.getDay() >= 1 && now.getDay() <= 5;
    default:
      return false;
  }
}

export function todaysRuns(runs: readonly ScheduledRunRecord[], now: Date): ScheduledRunRecord[] {
  return runs.filter((record) => isDueToday(record, now));
}

const byStartTime = (a: ScheduledRunRecord, b: ScheduledRunRecord) =>
  a.startTime < b.startTime ? -1 : a.startTime > b.startTime ? 1 : 0;

// The enabled schedules shown on a day tab (weekday 0 = Sunday), by start time. A one-off schedule shows on the
// tab of its weekday only when its date lies within a week of now either way.
export function schedulesOnWeekday(runs: readonly ScheduledRunRecord[], weekday: number, now: Date): ScheduledRunRecord[] {
  return runs
    .filter((record) => {
      if (!record.enabled) return false;
      switch (record.recurrence) {
        case 'none': {
          const day = localMidnight(record.date);
          if (!day || day.getDay() !== weekday) return false;
          const days = Math.floor((day.getTime() - now.getTime()) / DAY_MS);
          return days >= -7 && days <= 7;
        }
        case 'daily':
          return true;
        case 'weekly':
          return creationWeekday(record) === weekday;
        case 'weekdays':
          return weekday >= 1 && weekday <= 5;
        default:
          return false;
      }
    })
    .sort(byStartTime);
}

export function sortedByStartTime(runs: readonly ScheduledRunRecord[]): ScheduledRunRecord[] {
  return [...runs].sort(byStartTime);
}

export function recurrenceLabel(record: ScheduledRunRecord): string {
  switch (record.recurrence) {
    case 'none':
      return 'Once';
    case 'daily':
      return 'Daily';
    case 'weekly': {
      const weekday = creationWeekday(record);
      return `Weekly on ${weekday === null ? '' : WEEKDAY_SHORT[weekday]}`;
    }
    case 'weekdays':
      return 'Weekdays';
    default:
      return String(record.recurrence);
  }
}

// Schedules due today that start between now and now + hours, both ends included; tomorrow is never looked at.
export function upcomingRunsInTimeframe(runs: readonly ScheduledRunRecord[], now: Date, hours: number): ScheduledRunRecord[] {
  const current = now.getHours() * 60 + now.getMinutes();
  return todaysRuns(runs, now).filter((record) => {
    const start = startMinutes(record.startTime);
    return start !== null && start >= current && start <= current + hours * 60;
  });
}

// ---- The tick ----

export interface SchedulerState {
  onceKeys: ReadonlySet<string>;
  // Starts that fell due while a run was under way or an action was pending, oldest first, each schedule once.
  queue: readonly ScheduledRunRecord[];
}

export interface TickInputs {
  runs: readonly ScheduledRunRecord[];
  leadMinutes: number;
  runState: SchedulerRunState;
  actionPending: boolean;
}

export type SchedulerEffect =
  | { kind: 'toast'; title: string; body: string }
  | { kind: 'start'; schedule: ScheduledRunRecord };

export interface TickResult {
  state: SchedulerState;
  effects: SchedulerEffect[];
}

export const INITIAL_SCHEDULER_STATE: SchedulerState = { onceKeys: new Set(), queue: [] };

function isFree(inputs: Pick<TickInputs, 'runState' | 'actionPending'>): boolean {
  return (inputs.runState === 'idle' || inputs.runState === 'completed') && !inputs.actionPending;
}

const quoted = (title: string) => `"${title}"`;

function startEffects(schedule: ScheduledRunRecord): SchedulerEffect[] {
  return [
    { kind: 'start', schedule },
    { kind: 'toast', title: 'Scheduled Run Starting', body: `${quoted(schedule.title)} is now running` },
  ];
}

// Starts the oldest queued schedule when nothing else runs or is pending. One at a time: the next waits until the
// run it started has ended.
export function drainQueue(state: SchedulerState, inputs: Pick<TickInputs, 'runState' | 'actionPending'>): TickResult {
  if (state.queue.length === 0 || !isFree(inputs)) return { state, effects: [] };
  const [head, ...rest] = state.queue;
  return { state: { ...state, queue: rest }, effects: startEffects(head) };
}

export function tick(state: SchedulerState, now: Date, inputs: TickInputs): TickResult {
  const drained = drainQueue(state, inputs);
  const effects = [...drained.effects];
  const onceKeys = new Set(state.onceKeys);
  const queue = [...drained.state.queue];
  // A start made in this tick occupies the run for the rest of it.
  let free = isFree(inputs) && drained.effects.length === 0;
  const today = localDateText(now);
  const nowMinutes = now.getHours() * 60 + now.getMinutes();
  const lead = Math.max(0, inputs.leadMinutes);

  for (const schedule of inputs.runs) {
    if (!isDueToday(schedule, now)) continue;
    const start = startMinutes(schedule.startTime);
    if (start === null) continue;
    const minutesToStart = start - nowMinutes;
    const key = `${schedule.id}-${today}`;

    if (minutesToStart > 0 && minutesToStart <= lead && !onceKeys.has(`notify-${key}`)) {
      onceKeys.add(`notify-${key}`);
      effects.push({
        kind: 'toast',
        title: 'Scheduled Run Starting Soon',
        body: `${quoted(schedule.title)} will start in ${minutesToStart} minute${minutesToStart === 1 ? '' : 's'}`,
      });
    }

    if (minutesToStart === 0 && !onceKeys.has(`trigger-${key}`)) {
      onceKeys.add(`trigger-${key}`);
      if (free && queue.length === 0) {
        free = false;
        effects.push(...startEffects(schedule));
      } else if (!queue.some((queued) => queued.id === schedule.id)) {
        queue.push(schedule);
        effects.push({
          kind: 'toast',
          title: 'Scheduled Run Queued',
          body: `${quoted(schedule.title)} will start after current run`,
        });
      }
    }
  }
  return { state: { onceKeys, queue }, effects };
}

// Milliseconds from now to the next local midnight, when the once-keys are forgotten.
export function msUntilNextMidnight(now: Date): number {
  const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return Math.max(1, next.getTime() - now.getTime());
}

// ---- The editor ----

export function newDraft(now: Date): ScheduleDraft {
  return { title: '', macroIds: [], startTime: localTimeText(now), recurrence: 'none', date: localDateText(now), enabled: true };
}

export function draftFromRecord(record: ScheduledRunRecord): ScheduleDraft {
  return {
    id: record.id,
    title: record.title,
    macroIds: [...record.macroIds],
    startTime: record.startTime,
    recurrence: record.recurrence,
    date: record.date ?? '',
    enabled: record.enabled,
  };
}

export function canSaveDraft(draft: ScheduleDraft): boolean {
  return (
    draft.title.trim() !== '' &&
    draft.macroIds.length > 0 &&
    startMinutes(draft.startTime) !== null &&
    (draft.recurrence !== 'none' || draft.date.length === 10)
  );
}

export function recordFromDraft(
  draft: ScheduleDraft,
  stored: readonly ScheduledRunRecord[],
  now: Date,
  newId: () => string,
): ScheduledRunRecord {
  const stamp = now.toISOString();
  const existing = draft.id ? stored.find((record) => record.id === draft.id) : undefined;
  const record: ScheduledRunRecord = {
    id: draft.id ?? newId(),
    title: draft.title,
    macroIds: [...draft.macroIds],
    startTime: draft.startTime,
    recurrence: draft.recurrence,
    enabled: draft.enabled,
    createdAt: draft.id ? (existing?.createdAt ?? stamp) : stamp,
    updatedAt: stamp,
  };
  if (draft.recurrence === 'none') record.date = draft.date;
  return record;
}

// The list after a save answered: the answer replaces the entry with its id, or is appended.
export function withSaved(runs: readonly ScheduledRunRecord[], saved: ScheduledRunRecord): ScheduledRunRecord[] {
  const index = runs.findIndex((record) => record.id === saved.id);
  if (index < 0) return [...runs, saved];
  const next = [...runs];
  next[index] = saved;
  return next;
}

// Moves `dragged` to the position of `target` in a list of selected ids.
export function moveSelected(ids: readonly string[], dragged: string, target: string): string[] {
  if (dragged === target || !ids.includes(dragged) || !ids.includes(target)) return [...ids];
  const rest = ids.filter((id) => id !== dragged);
  const at = ids.indexOf(target);
  rest.splice(at, 0, dragged);
  return rest;
}

// A scheduled run plays its own macros, in the order chosen, those that still exist and have recorded events.
export function scheduledSequence<M extends { id: string; active: boolean; rawEvents?: unknown[] }>(
  macroIds: readonly string[],
  macros: readonly M[],
): M[] {
  const byId = new Map(macros.map((macro) => [macro.id, macro]));
  // Only what a run may play: an inactive macro stays out of scheduled runs as it does of every other run.
  return macroIds
    .map((id) => byId.get(id))
    .filter((macro): macro is M => macro !== undefined && macro.active && Array.isArray(macro.rawEvents) && macro.rawEvents.length > 0);
}

// The schedule's macros that still exist in the library.
export function existingMacroIds(macroIds: readonly string[], macros: readonly { id: string }[]): string[] {
  const known = new Set(macros.map((macro) => macro.id));
  return macroIds.filter((id) => known.has(id));
}
