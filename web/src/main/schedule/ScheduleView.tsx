// The `schedule` view: today's timeline by weekday, or the list of all schedules.
import { CalendarClock, CalendarX, Pencil, Trash2 } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { Switch } from '../components/Switch';
import { useRuns } from '../shared/RunContext';
import type { RunnableMacro } from '../shared/macro_seam';
import { WEEKDAY_SHORT, recurrenceLabel, schedulesOnWeekday, sortedByStartTime, startMinutes, type ScheduledRunRecord } from './schedule_model';
import { useScheduler } from './useScheduler';
import '../../styles/schedule_activity_settings.css';

const HOUR_PX = 60;
const NOW_LINE_MS = 60_000;
// Monday first, as the tabs read.
const TAB_DAYS = [1, 2, 3, 4, 5, 6, 0];
const BLUE = 'var(--accent-blue)';

function macroColour(macros: readonly RunnableMacro[], id: string | undefined): string {
  return macros.find((macro) => macro.id === id)?.accent || BLUE;
}

function ScheduleButton({ onClick }: { onClick(): void }) {
  return (
    <button type="button" class="button button--primary" onClick={onClick}>
      Schedule a Run
    </button>
  );
}

function Timeline({ weekday, isToday }: { weekday: number; isToday: boolean }) {
  const { scheduledRuns, scheduler } = useScheduler();
  const { macros } = useRuns();
  const [now, setNow] = useState(() => new Date());
  const scroller = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), NOW_LINE_MS);
    return () => clearInterval(timer);
  }, []);
  const runs = schedulesOnWeekday(scheduledRuns, weekday, now);
  const nowTop = ((now.getHours() * 60 + now.getMinutes()) / 60) * HOUR_PX;
  useEffect(() => {
    if (!isToday || runs.length === 0) return;
    scroller.current?.scrollTo?.({ top: Math.max(0, nowTop - 100), behavior: 'smooth' });
  }, [isToday, runs.length, nowTop]);

  if (runs.length === 0)
    return (
      <div class="schedule-empty">
        <CalendarX size={32} aria-hidden="true" />
        <p class="schedule-empty__title">{isToday ? 'No runs scheduled for today' : 'No runs on this day'}</p>
        <p class="prefs-muted">Schedule your automation to run at a specific time</p>
        <ScheduleButton onClick={scheduler.openAddSchedule} />
      </div>
    );
  return (
    <div class="schedule-timeline" ref={scroller}>
      <div class="schedule-timeline__canvas" style={{ height: `${24 * HOUR_PX}px` }}>
        {Array.from({ length: 24 }, (_, hour) => (
          <div key={hour} class="schedule-timeline__hour" style={{ top: `${hour * HOUR_PX}px` }}>
            <span class="schedule-timeline__label">{`${String(hour).padStart(2, '0')}:00`}</span>
          </div>
        ))}
        {isToday ? <div class="schedule-timeline__now" style={{ top: `${nowTop}px` }} /> : null}
        {runs.map((run) => {
          const minutes = startMinutes(run.startTime) ?? 0;
          const colour = macroColour(macros, run.macroIds[0]);
          return (
            <button
              key={run.id}
              type="button"
              class="schedule-card"
              style={{ top: `${(minutes / 60) * HOUR_PX}px`, borderColor: colour, background: `color-mix(in srgb, ${colour} 18%, transparent)` }}
              onClick={() => scheduler.openEditSchedule(run)}
            >
              <span class="schedule-dot" style={{ background: colour }} />
              <span class="schedule-card__title">{run.title}</span>
              {run.macroIds.length > 1 ? <span class="prefs-muted">{run.macroIds.length} macros</span> : null}
              <span class="schedule-card__time">{run.startTime}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

function TodayTab() {
  const [today] = useState(() => new Date().getDay());
  const [selected, setSelected] = useState(today);
  return (
    <div class="schedule-today">
      <div class="schedule-tabs" role="tablist" aria-label="Day">
        {TAB_DAYS.map((day) => (
          <button
            key={day}
            type="button"
            role="tab"
            aria-selected={selected === day}
            class={`schedule-tab${selected === day ? ' schedule-tab--active' : ''}`}
            onClick={() => setSelected(day)}
          >
            {day === today ? `${WEEKDAY_SHORT[day]} (Today)` : WEEKDAY_SHORT[day]}
          </button>
        ))}
      </div>
      <Timeline weekday={selected} isToday={selected === today} />
    </div>
  );
}

function MacroDots({ ids, macros }: { ids: readonly string[]; macros: readonly RunnableMacro[] }) {
  const known = ids.map((id) => macros.find((macro) => macro.id === id)).filter((macro): macro is RunnableMacro => !!macro);
  return (
    <span class="schedule-dots">
      {known.slice(0, 5).map((macro) => (
        <span key={macro.id} class="schedule-dot" style={{ background: macro.accent || BLUE }} title={macro.label} />
      ))}
      {known.length > 5 ? <span class="prefs-muted">+{known.length - 5}</span> : null}
    </span>
  );
}

function AllTab() {
  const { scheduledRuns, scheduler } = useScheduler();
  const { macros } = useRuns();
  if (scheduledRuns.length === 0)
    return (
      <div class="schedule-empty">
        <CalendarClock size={32} aria-hidden="true" />
        <p class="schedule-empty__title">No scheduled runs yet</p>
        <p class="prefs-muted">Create one to automate your macros.</p>
      </div>
    );
  return (
    <ul class="schedule-list">
      {sortedByStartTime(scheduledRuns).map((run: ScheduledRunRecord) => (
        <li key={run.id} class="schedule-row" data-schedule={run.id}>
          <Switch checked={run.enabled} onChange={(on) => void scheduler.toggleScheduleEnabled(run.id, on)} label="Toggle schedule" />
          <div class="schedule-row__text">
            <span class="schedule-row__title">{run.title}</span>
            <span class="prefs-muted">
              {run.startTime} · {recurrenceLabel(run)}
            </span>
          </div>
          <MacroDots ids={run.macroIds} macros={macros} />
          <button type="button" class="icon-button" aria-label="Edit schedule" onClick={() => scheduler.openEditSchedule(run)}>
            <Pencil size={14} aria-hidden="true" />
          </button>
          <button type="button" class="icon-button" aria-label="Delete schedule" onClick={() => void scheduler.deleteSchedule(run.id)}>
            <Trash2 size={14} aria-hidden="true" />
          </button>
        </li>
      ))}
    </ul>
  );
}

export function ScheduleView() {
  const { activeTab, isLoading, scheduler } = useScheduler();
  return (
    <div class="schedule-view">
      <header class="view-header">
        <h1 class="view-header__title">Schedule</h1>
        <ScheduleButton onClick={scheduler.openAddSchedule} />
      </header>
      <div class="schedule-tabs" role="tablist" aria-label="Schedules">
        {(
          [
            ['today', 'Today'],
            ['all', 'All Schedules'],
          ] as const
        ).map(([tab, label]) => (
          <button
            key={tab}
            type="button"
            role="tab"
            aria-selected={activeTab === tab}
            class={`schedule-tab${activeTab === tab ? ' schedule-tab--active' : ''}`}
            onClick={() => scheduler.setActiveTab(tab)}
          >
            {label}
          </button>
        ))}
      </div>
      {isLoading ? null : activeTab === 'today' ? <TodayTab /> : <AllTab />}
    </div>
  );
}
