// The scheduler of the main page: the schedule list, the editor, the tab and the tick state, kept outside the view
// tree so the view, the editor dialog and the tick host share one copy. The host feeds in the run state and the
// start callback; commands, clock and toasts are passed in.
import type { Bridge } from '../../bridge';
import {
  INITIAL_SCHEDULER_STATE,
  draftFromRecord,
  drainQueue,
  newDraft,
  recordFromDraft,
  tick,
  todaysRuns,
  withSaved,
  type ScheduleDraft,
  type ScheduledRunRecord,
  type SchedulerEffect,
  type SchedulerRunState,
  type SchedulerState,
} from './schedule_model';

export type ScheduleTab = 'today' | 'all';

export interface ScheduleEditor {
  mode: 'add' | 'edit';
  draft: ScheduleDraft;
  originalId?: string;
}

export interface SchedulerView {
  scheduledRuns: ScheduledRunRecord[];
  isLoading: boolean;
  activeTab: ScheduleTab;
  scheduleEditor: ScheduleEditor | null;
  queue: readonly ScheduledRunRecord[];
  // A save of the editor's draft is waiting for its answer: Save does nothing meanwhile.
  isSaving: boolean;
}

export interface SchedulerServices {
  invoke: Bridge['invoke'];
  notify(title: string, body: string, type: 'success' | 'error' | 'info'): void;
  logError(message: string, error?: unknown): void;
  now(): Date;
  newId(): string;
}

export interface SchedulerHostInputs {
  leadMinutes: number;
  runState: SchedulerRunState;
  actionPending: boolean;
  onTriggerScheduledRun(schedule: ScheduledRunRecord): void;
}

export function createScheduler(services: SchedulerServices) {
  let view: SchedulerView = {
    scheduledRuns: [],
    isLoading: true,
    activeTab: 'today',
    scheduleEditor: null,
    queue: [],
    isSaving: false,
  };
  let tickState: SchedulerState = INITIAL_SCHEDULER_STATE;
  let inputs: SchedulerHostInputs | null = null;
  const listeners = new Set<() => void>();
  const update = (change: Partial<SchedulerView>) => {
    view = { ...view, ...change };
    for (const listener of [...listeners]) listener();
  };

  const perform = (effects: SchedulerEffect[]) => {
    for (const effect of effects) {
      if (effect.kind === 'toast') services.notify(effect.title, effect.body, 'info');
      else inputs?.onTriggerScheduledRun(effect.schedule);
    }
  };
  const commitTick = (result: { state: SchedulerState; effects: SchedulerEffect[] }) => {
    const queueChanged = result.state.queue !== tickState.queue;
    tickState = result.state;
    if (queueChanged) update({ queue: tickState.queue });
    perform(result.effects);
  };

  return {
    getState: () => view,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    todaysRuns: () => todaysRuns(view.scheduledRuns, services.now()),

    // ---- the host ----
    setInputs(next: SchedulerHostInputs) {
      inputs = next;
    },
    tick() {
      if (!inputs || view.isLoading) return;
      commitTick(tick(tickState, services.now(), { runs: view.scheduledRuns, ...inputs }));
    },
    drain() {
      if (!inputs) return;
      commitTick(drainQueue(tickState, inputs));
    },
    forgetToday() {
      tickState = { ...tickState, onceKeys: new Set() };
    },
    async load() {
      try {
        const runs = await services.invoke<ScheduledRunRecord[]>('load_scheduled_runs');
        update({ scheduledRuns: Array.isArray(runs) ? runs : [], isLoading: false });
      } catch (error) {
        services.logError('Failed to load scheduled runs', error);
        services.notify('Error', 'Failed to load scheduled runs', 'error');
        update({ isLoading: false });
      }
    },

    // ---- the view and the editor ----
    setActiveTab: (tab: ScheduleTab) => update({ activeTab: tab }),
    openAddSchedule: () => update({ scheduleEditor: { mode: 'add', draft: newDraft(services.now()) } }),
    openEditSchedule: (record: ScheduledRunRecord) =>
      update({ scheduleEditor: { mode: 'edit', draft: draftFromRecord(record), originalId: record.id } }),
    updateDraft(change: Partial<ScheduleDraft>) {
      if (!view.scheduleEditor) return;
      update({ scheduleEditor: { ...view.scheduleEditor, draft: { ...view.scheduleEditor.draft, ...change } } });
    },
    closeScheduleEditor: () => update({ scheduleEditor: null }),
    async saveSchedule() {
      const editor = view.scheduleEditor;
      if (!editor || view.isSaving) return;
      // A new schedule gets its id once: a second press would otherwise store a second schedule.
      const record = recordFromDraft(editor.draft, view.scheduledRuns, services.now(), services.newId);
      update({ isSaving: true });
      try {
        const saved = await services.invoke<ScheduledRunRecord>('save_scheduled_run', { run: record });
        update({ scheduledRuns: withSaved(view.scheduledRuns, saved ?? record), scheduleEditor: null, isSaving: false });
        services.notify('Schedule Saved', `"${record.title}" has been saved`, 'success');
      } catch (error) {
        update({ isSaving: false });
        services.logError('Failed to save schedule', error);
        services.notify('Error', 'Failed to save schedule', 'error');
      }
    },
    async deleteSchedule(id: string) {
      try {
        await services.invoke('delete_scheduled_run', { id });
        update({ scheduledRuns: view.scheduledRuns.filter((record) => record.id !== id), scheduleEditor: null });
        services.notify('Schedule Deleted', 'The scheduled run has been deleted', 'info');
      } catch (error) {
        services.logError('Failed to delete schedule', error);
        services.notify('Error', 'Failed to delete schedule', 'error');
      }
    },
    async toggleScheduleEnabled(id: string, enabled: boolean) {
      const current = view.scheduledRuns.find((record) => record.id === id);
      if (!current) return;
      const record = { ...current, enabled, updatedAt: services.now().toISOString() };
      try {
        await services.invoke('save_scheduled_run', { run: record });
        update({ scheduledRuns: withSaved(view.scheduledRuns, record) });
      } catch (error) {
        services.logError('Failed to toggle schedule', error);
        services.notify('Error', 'Failed to update schedule', 'error');
      }
    },
  };
}

export type Scheduler = ReturnType<typeof createScheduler>;
