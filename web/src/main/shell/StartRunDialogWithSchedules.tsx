// The start confirmation, warned of the schedules that start within the next 8 hours.
import { StartRunDialogSlot } from '../runs/StartRunDialogSlot';
import { upcomingRunsInTimeframe } from '../schedule/schedule_model';
import { useScheduler } from '../schedule/useScheduler';

export function StartRunDialogWithSchedules() {
  const { scheduledRuns } = useScheduler();
  return <StartRunDialogSlot upcomingRuns={upcomingRunsInTimeframe(scheduledRuns, new Date(), 8)} />;
}
