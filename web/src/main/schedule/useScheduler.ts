// Reading the scheduler from a component, and the host that drives its tick while the page lives.
import { useEffect, useState } from 'preact/hooks';
import { SCHEDULER_TICK_MS } from '../../constants';
import { leadMinutes } from '../shared/preferences_model';
import { usePreferences } from '../shared/preferences_queries';
import { useRuns } from '../shared/RunContext';
import { useShell } from '../shared/shell_context';
import { warning } from '../services/toasts';
import { pageScheduler } from './page_scheduler';
import { msUntilNextMidnight, scheduledSequence } from './schedule_model';
import type { Scheduler, SchedulerView } from './scheduler_store';

export const SCHEDULER_TICK_PROBE_EVENT = 'pelliquart-test-scheduler-tick';

export function useScheduler(scheduler: Scheduler = pageScheduler): SchedulerView & { scheduler: Scheduler } {
  const [view, setView] = useState(scheduler.getState());
  useEffect(() => {
    setView(scheduler.getState());
    return scheduler.subscribe(() => setView(scheduler.getState()));
  }, [scheduler]);
  return { ...view, scheduler };
}

// Ticks at once, every 30 s, and whenever the list, the lead time, the run state or the pending action changes.
export function useSchedulerHost(scheduler: Scheduler = pageScheduler): void {
  const { scheduledRuns, isLoading } = useScheduler(scheduler);
  const { controller, macros } = useRuns();
  const { pendingAction } = useShell();
  const preferences = usePreferences();
  const lead = leadMinutes(preferences.data);

  scheduler.setInputs({
    leadMinutes: lead,
    runState: controller.runState,
    actionPending: pendingAction !== null,
    onTriggerScheduledRun: (schedule) => {
      // A scheduled run plays its own macros once, with the dashboard's interval, countdown and notifications.
      const sequence = scheduledSequence(schedule.macroIds, macros);
      if (sequence.length === 0) {
        warning('Scheduled run skipped', `"${schedule.title}" has no active macro with recorded steps`);
        return;
      }
      void controller.handleStartRun(sequence);
    },
  });

  useEffect(() => {
    void scheduler.load();
    const timer = setInterval(() => scheduler.tick(), SCHEDULER_TICK_MS);
    let midnight: ReturnType<typeof setTimeout>;
    const armMidnight = () => {
      midnight = setTimeout(() => {
        scheduler.forgetToday();
        armMidnight();
      }, msUntilNextMidnight(new Date()));
    };
    armMidnight();
    // The end-to-end build lets a test tick at once instead of waiting up to 30 s after a minute begins.
    const tickNow = () => scheduler.tick();
    if (__PELLIQUART_TEST_BUILD__) window.addEventListener(SCHEDULER_TICK_PROBE_EVENT, tickNow);
    return () => {
      if (__PELLIQUART_TEST_BUILD__) window.removeEventListener(SCHEDULER_TICK_PROBE_EVENT, tickNow);
      clearInterval(timer);
      clearTimeout(midnight);
    };
  }, [scheduler]);

  useEffect(() => {
    scheduler.tick();
  }, [scheduler, scheduledRuns, isLoading, lead, controller.runState, pendingAction]);
}
