// The activity view's rules: the page's form of a run-history entry, the day groups, the row texts and the CSV
// export. Pure: now and the locale's date formatting are passed in.
import { anyNotPlayed, notPlayedText, readNotPlayed, type NotPlayedCounts } from '../shared/not_played';

export type RunHistoryStatus = 'completed' | 'stopped' | 'error' | 'running';
// 'partly': runs that completed with inputs that did not play, which 'completed' leaves out.
export type StatusFilter = 'all' | 'completed' | 'partly' | 'stopped' | 'error';

// A finished run as the store answers it.
export interface StoredRunHistoryEntry {
  id: string;
  startedAt: string;
  endedAt: string | null;
  durationSeconds: number | null;
  macroCount: number;
  status: string;
  errorMessage: string | null;
  // The inputs that did not play, by kind.
  notPlayed?: Partial<NotPlayedCounts>;
  // The one count that earlier versions answered in place of `notPlayed`, every input that did not play told as
  // a click; missing from runs kept before any count existed.
  clicksNotPlayed?: number;
}

export interface RunHistoryEntry {
  id: string;
  startedAt: Date;
  endedAt: Date | null;
  durationSeconds: number | null;
  macroCount: number;
  status: RunHistoryStatus | string;
  errorMessage: string | null;
  notPlayed: NotPlayedCounts;
}

export function fromStored(entry: StoredRunHistoryEntry): RunHistoryEntry {
  return {
    id: entry.id,
    startedAt: new Date(entry.startedAt),
    endedAt: entry.endedAt ? new Date(entry.endedAt) : null,
    durationSeconds: entry.durationSeconds ?? null,
    macroCount: entry.macroCount,
    status: entry.status,
    errorMessage: entry.errorMessage ?? null,
    notPlayed: readNotPlayed(entry.notPlayed ?? { clicks: entry.clicksNotPlayed }),
  };
}

const missedSome = (entry: RunHistoryEntry) => anyNotPlayed(entry.notPlayed);

export function filterByStatus(entries: readonly RunHistoryEntry[], filter: StatusFilter): RunHistoryEntry[] {
  switch (filter) {
    case 'all':
      return [...entries];
    case 'completed':
      return entries.filter((entry) => entry.status === 'completed' && !missedSome(entry));
    case 'partly':
      return entries.filter((entry) => entry.status === 'completed' && missedSome(entry));
    default:
      return entries.filter((entry) => entry.status === filter);
  }
}

export interface DayGroup {
  label: string;
  entries: RunHistoryEntry[];
}

const sameLocalDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

export function dayLabel(day: Date, now: Date, longDate: (day: Date) => string): string {
  if (sameLocalDay(day, now)) return 'Today';
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (sameLocalDay(day, yesterday)) return 'Yesterday';
  return longDate(day);
}

// Groups by the local day of the start, in the order each day first occurs; newest first within a day.
export function groupByDay(entries: readonly RunHistoryEntry[], now: Date, longDate: (day: Date) => string): DayGroup[] {
  const groups = new Map<string, RunHistoryEntry[]>();
  for (const entry of entries) {
    const start = entry.startedAt;
    const key = `${start.getFullYear()}-${start.getMonth()}-${start.getDate()}`;
    const list = groups.get(key);
    if (list) list.push(entry);
    else groups.set(key, [entry]);
  }
  return [...groups.values()].map((list) => ({
    label: dayLabel(list[0].startedAt, now, longDate),
    entries: [...list].sort((a, b) => b.startedAt.getTime() - a.startedAt.getTime()),
  }));
}

export function durationText(seconds: number): string {
  if (seconds >= 60) {
    // Rounded as a whole before the split, so 179.6 s reads 3m rather than 2m 60s.
    const whole = Math.round(seconds);
    const minutes = Math.floor(whole / 60);
    const rest = whole % 60;
    return rest === 0 ? `${minutes}m` : `${minutes}m ${rest}s`;
  }
  if (seconds >= 1) return `${Math.round(seconds)}s`;
  // The store keeps whole seconds: its 0 is a run shorter than a second, not one that took no time.
  if (seconds <= 0) return 'under 1s';
  return `${Math.round(seconds * 1000)}ms`;
}

// How long the run took: the store's whole seconds, or, for a run shorter than a second, the time between its
// start and its end where both are known.
function runSeconds(entry: RunHistoryEntry): number | null {
  if (entry.durationSeconds !== 0 || !entry.endedAt) return entry.durationSeconds;
  const between = (entry.endedAt.getTime() - entry.startedAt.getTime()) / 1000;
  return Number.isFinite(between) && between > 0 && between < 1 ? between : 0;
}

const STATUS_LABELS: Record<string, string> = {
  completed: 'Completed',
  stopped: 'Stopped',
  error: 'Failed',
  running: 'Running',
};

export function statusLine(entry: RunHistoryEntry): string {
  const label = STATUS_LABELS[entry.status] ?? entry.status;
  const line = `${label} · ${entry.macroCount} macro${entry.macroCount === 1 ? '' : 's'}`;
  const notPlayed = notPlayedText(entry.notPlayed);
  return notPlayed ? `${line} · ${notPlayed}` : line;
}

// The row's mark: a run whose inputs did not all play is never shown as clean.
export function dotKind(entry: RunHistoryEntry): string {
  return entry.status === 'completed' && anyNotPlayed(entry.notPlayed) ? 'warning' : entry.status;
}

// The CSV's Error Message column: the run's error, and the inputs that did not play.
export function errorMessageText(entry: RunHistoryEntry): string | null {
  const parts = [entry.errorMessage, notPlayedText(entry.notPlayed)].filter(
    (part): part is string => !!part,
  );
  return parts.length > 0 ? parts.join('; ') : null;
}

// The second line of a row, or null when there is nothing to show.
export function detailLine(entry: RunHistoryEntry): string | null {
  const seconds = runSeconds(entry);
  const duration = seconds === null ? '' : `Duration: ${durationText(seconds)}`;
  if (!entry.errorMessage) return duration || null;
  return `${duration ? `${duration} ` : ''}· ${entry.errorMessage}`;
}

export const CSV_HEADER = 'ID,Started At,Ended At,Duration (seconds),Macro Count,Status,Error Message';

const quote = (text: string) => `"${text.replaceAll('"', '""')}"`;

export function historyCsv(entries: readonly RunHistoryEntry[]): string {
  const lines = entries.map((entry) => {
    const error = errorMessageText(entry);
    return [
      entry.id,
      entry.startedAt.toISOString(),
      entry.endedAt ? entry.endedAt.toISOString() : '',
      entry.durationSeconds === null ? '' : String(entry.durationSeconds),
      String(entry.macroCount),
      entry.status,
      error ? quote(error) : '',
    ].join(',');
  });
  return [CSV_HEADER, ...lines].join('\n');
}

export function exportFileName(now: Date): string {
  return `pelliquart-activity-${now.toISOString().slice(0, 10)}.csv`;
}
