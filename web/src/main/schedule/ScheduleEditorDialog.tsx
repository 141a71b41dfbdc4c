// The schedule editor, and the scheduler's host: this slot is mounted as long as the main page is.
import { Check, GripVertical } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { Modal } from '../components/Modal';
import { useRuns } from '../shared/RunContext';
import { MacroIconGlyph, type RunnableMacro } from '../shared/macro_seam';
import { WEEKDAY_LONG, canSaveDraft, creationWeekday, existingMacroIds, moveSelected, readTimeText } from './schedule_model';
import type { Scheduler } from './scheduler_store';
import { useScheduler, useSchedulerHost } from './useScheduler';
import '../../styles/schedule_activity_settings.css';

function orderedMacros(macros: readonly RunnableMacro[], selected: readonly string[]): RunnableMacro[] {
  const chosen = selected.map((id) => macros.find((macro) => macro.id === id)).filter((macro): macro is RunnableMacro => !!macro);
  const rest = macros.filter((macro) => !selected.includes(macro.id)).sort((a, b) => a.order - b.order);
  return [...chosen, ...rest];
}

// The dialog over the scheduler's open editor (the page's own scheduler unless another is given).
export function ScheduleEditor({ scheduler: source }: { scheduler?: Scheduler }) {
  const { scheduleEditor, scheduledRuns, isSaving, scheduler } = useScheduler(source);
  const { macros } = useRuns();
  const [dragged, setDragged] = useState<string | null>(null);
  const [over, setOver] = useState<string | null>(null);
  // The time as typed is told wrong only once the field is left, not at each key of a time still being typed.
  const [typingTime, setTypingTime] = useState(false);
  if (!scheduleEditor) return null;
  const { draft, mode, originalId } = scheduleEditor;
  const original = scheduledRuns.find((record) => record.id === originalId);
  const weekday = (mode === 'edit' && original ? creationWeekday(original) : null) ?? new Date().getDay();
  const toggle = (id: string) =>
    scheduler.updateDraft({ macroIds: draft.macroIds.includes(id) ? draft.macroIds.filter((m) => m !== id) : [...draft.macroIds, id] });
  const value = (event: Event) => (event.currentTarget as HTMLInputElement).value;
  // Macros deleted since the schedule was made count for nothing here.
  const chosen = existingMacroIds(draft.macroIds, macros);
  const timeRefused = !typingTime && readTimeText(draft.startTime) === null;

  return (
    <Modal open onClose={scheduler.closeScheduleEditor} labelledBy="schedule-editor-title" describedBy="schedule-editor-description" class="dark-card schedule-editor">
      <h2 id="schedule-editor-title" class="dialog-title">
        {mode === 'add' ? 'Schedule a Run' : 'Edit Schedule'}
      </h2>
      <p id="schedule-editor-description" class="dialog-description">
        Configure when this automation should run.
      </p>
      <button type="button" class="preferences-dialog__close" aria-label="Close" onClick={scheduler.closeScheduleEditor}>
        ×
      </button>
      <label class="schedule-field">
        <span>Title</span>
        <input type="text" name="title" placeholder="Morning automation" value={draft.title} onInput={(e) => scheduler.updateDraft({ title: value(e) })} />
      </label>
      <div class="schedule-field-row">
        {draft.recurrence === 'none' ? (
          <label class="schedule-field">
            <span>Date</span>
            <input type="date" name="date" value={draft.date} onInput={(e) => scheduler.updateDraft({ date: value(e) })} />
          </label>
        ) : null}
        <div class="schedule-field">
          <label for="schedule-time">Time</label>
          {/* A text field, not the engine's time control, which turns what it cannot read (a year typed into it)
              into some other time without a word. */}
          <input
            id="schedule-time"
            type="text"
            name="time"
            inputMode="numeric"
            placeholder="HH:MM"
            autoComplete="off"
            value={draft.startTime}
            aria-invalid={timeRefused}
            aria-describedby={timeRefused ? 'schedule-time-error' : undefined}
            onFocus={() => setTypingTime(true)}
            onInput={(e) => scheduler.updateDraft({ startTime: value(e) })}
            onBlur={(e) => {
              setTypingTime(false);
              const time = readTimeText(value(e));
              if (time !== null && time !== draft.startTime) scheduler.updateDraft({ startTime: time });
            }}
          />
          {timeRefused ? (
            <span id="schedule-time-error" class="schedule-field__error" role="alert">
              Enter a time of day as HH:MM, from 00:00 to 23:59.
            </span>
          ) : null}
        </div>
        <label class="schedule-field">
          <span>Recurrence</span>
          <select name="recurrence" value={draft.recurrence} onChange={(e) => scheduler.updateDraft({ recurrence: (e.currentTarget as HTMLSelectElement).value })}>
            <option value="none">Does not repeat</option>
            <option value="daily">Daily</option>
            <option value="weekly">Weekly on {WEEKDAY_LONG[weekday]}</option>
            <option value="weekdays">Weekdays (Mon-Fri)</option>
          </select>
        </label>
      </div>
      <div class="schedule-macros">
        <div class="schedule-macros__head">
          <span>Select Macros</span>
          <span class="prefs-muted">{chosen.length} selected</span>
        </div>
        <ul class="schedule-macros__list">
          {orderedMacros(macros, draft.macroIds).map((macro) => {
            const selected = draft.macroIds.includes(macro.id);
            const colour = macro.accent || 'var(--accent-blue)';
            return (
              <li
                key={macro.id}
                class={`schedule-macro${over === macro.id && dragged ? ' schedule-macro--over' : ''}`}
                data-macro={macro.id}
                draggable={selected}
                onDragStart={() => setDragged(macro.id)}
                onDragOver={(event) => {
                  if (!dragged || !selected) return;
                  event.preventDefault();
                  setOver(macro.id);
                }}
                onDrop={() => {
                  if (dragged) scheduler.updateDraft({ macroIds: moveSelected(draft.macroIds, dragged, macro.id) });
                  setDragged(null);
                  setOver(null);
                }}
                onDragEnd={() => {
                  setDragged(null);
                  setOver(null);
                }}
              >
                <button type="button" class="schedule-macro__pick" aria-pressed={selected} onClick={() => toggle(macro.id)}>
                  <span class="schedule-check" style={selected ? { background: colour, borderColor: colour } : undefined}>
                    {selected ? <Check size={12} aria-hidden="true" /> : null}
                  </span>
                  <span class="schedule-macro__icon" style={{ background: colour }}>
                    <MacroIconGlyph iconId={macro.iconId} size={12} />
                  </span>
                  <span>{macro.label}</span>
                  {/* A scheduled run skips inactive macros, as every run does. */}
                  {macro.active ? null : <span class="schedule-macro__inactive">Inactive</span>}
                </button>
                {selected ? <GripVertical class="schedule-macro__grip" size={14} aria-hidden="true" /> : null}
              </li>
            );
          })}
        </ul>
        {chosen.length === 0 ? <p class="prefs-muted">Select at least one macro to schedule</p> : null}
      </div>
      <div class="dialog-footer">
        {mode === 'edit' && draft.id ? (
          <button type="button" class="button button--destructive" onClick={() => void scheduler.deleteSchedule(draft.id as string)}>
            Delete
          </button>
        ) : null}
        <button type="button" class="button button--outline" onClick={scheduler.closeScheduleEditor}>
          Cancel
        </button>
        <button
          type="button"
          class="button button--primary"
          disabled={!canSaveDraft({ ...draft, macroIds: chosen }) || isSaving}
          onClick={() => void scheduler.saveSchedule()}
        >
          Save
        </button>
      </div>
    </Modal>
  );
}

export function ScheduleEditorDialog() {
  useSchedulerHost();
  return <ScheduleEditor />;
}
