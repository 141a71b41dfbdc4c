// The `activity` view: the last 50 finished runs by day, filtered by outcome, cleared or exported as CSV.
import { Activity, Download, Loader2, Trash2, TriangleAlert } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { invoke } from '../../bridge';
import { frontendLogger } from '../services/page_logger';
import {
  detailLine,
  dotKind,
  exportFileName,
  filterByStatus,
  groupByDay,
  historyCsv,
  statusLine,
  type RunHistoryEntry,
  type StatusFilter,
} from './activity_model';
import { useClearRunHistory, useRunHistory } from './run_history_queries';
import '../../styles/schedule_activity_settings.css';

export const ACTIVITY_LIMIT = 50;

const FILTERS: readonly (readonly [StatusFilter, string])[] = [
  ['all', 'All'],
  ['completed', 'Completed'],
  ['partly', 'Partly played'],
  ['stopped', 'Stopped'],
  ['error', 'Error'],
];

const longDate = (day: Date) => day.toLocaleDateString(undefined, { weekday: 'long', month: 'short', day: 'numeric' });
const clock = (time: Date) => time.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });

export async function exportRunHistoryCsv(entries: readonly RunHistoryEntry[], now: Date): Promise<void> {
  try {
    const path = await invoke<string | null>('plugin:dialog|save', {
      options: { filters: [{ name: 'CSV', extensions: ['csv'] }], defaultPath: exportFileName(now) },
    });
    if (!path) return;
    await invoke('plugin:fs|write_text_file', { path, contents: historyCsv(entries) });
  } catch (failure) {
    frontendLogger.error('Failed to export run history', { error: String(failure) });
  }
}

function Row({ entry }: { entry: RunHistoryEntry }) {
  const detail = detailLine(entry);
  return (
    <li class="activity-row" data-run={entry.id}>
      {/* A run that completed with inputs that did not play: a warning sign, not one more coloured dot. */}
      {dotKind(entry) === 'warning' ? (
        <TriangleAlert class="activity-mark--warning" size={14} aria-hidden="true" />
      ) : (
        <span class={`activity-dot activity-dot--${dotKind(entry)}`} />
      )}
      <span class="activity-row__time">{clock(entry.startedAt)}</span>
      <div class="activity-row__text">
        <span>{statusLine(entry)}</span>
        {detail ? <span class="prefs-muted">{detail}</span> : null}
      </div>
    </li>
  );
}

export function ActivityView() {
  const history = useRunHistory(ACTIVITY_LIMIT);
  const clear = useClearRunHistory();
  const [filter, setFilter] = useState<StatusFilter>('all');
  const [exporting, setExporting] = useState(false);
  const entries = history.data ?? [];
  const shown = filterByStatus(entries, filter);
  const empty = entries.length === 0;

  const exportCsv = async () => {
    if (empty) return;
    setExporting(true);
    try {
      await exportRunHistoryCsv(entries, new Date());
    } finally {
      setExporting(false);
    }
  };

  return (
    <div class="activity-view">
      <header class="view-header">
        <h1 class="view-header__title">Activity</h1>
        <div class="view-header__actions">
          <button type="button" class="button button--outline" aria-label="Clear run history" disabled={clear.isPending || empty} onClick={() => clear.mutate()}>
            {clear.isPending ? <Loader2 class="spin" size={14} aria-hidden="true" /> : <Trash2 size={14} aria-hidden="true" />} Clear
          </button>
          <button type="button" class="button button--outline" aria-label="Export activity as CSV" disabled={exporting || empty} onClick={() => void exportCsv()}>
            {exporting ? <Loader2 class="spin" size={14} aria-hidden="true" /> : <Download size={14} aria-hidden="true" />} Export
          </button>
        </div>
      </header>
      <div class="activity-filters">
        {FILTERS.map(([value, label]) => (
          <button
            key={value}
            type="button"
            class={`activity-pill${filter === value ? ' activity-pill--active' : ''}`}
            aria-label={`Filter by ${label}`}
            aria-pressed={filter === value}
            onClick={() => setFilter(value)}
          >
            {label}
          </button>
        ))}
      </div>
      {history.isLoading ? (
        <ul class="activity-list">
          {[0, 1, 2].map((i) => (
            <li key={i} class="activity-row activity-row--placeholder" />
          ))}
        </ul>
      ) : shown.length === 0 ? (
        <div class="schedule-empty">
          <Activity size={32} aria-hidden="true" />
          <p class="schedule-empty__title">No activity to display</p>
          <p class="prefs-muted">Run your first macro to see activity here</p>
        </div>
      ) : (
        groupByDay(shown, new Date(), longDate).map((group) => (
          <section key={group.label} class="activity-group">
            <h2 class="activity-group__label">{group.label}</h2>
            <ul class="activity-list">
              {group.entries.map((entry) => (
                <Row key={entry.id} entry={entry} />
              ))}
            </ul>
          </section>
        ))
      )}
    </div>
  );
}
