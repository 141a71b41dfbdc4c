// The shell's start-confirmation slot: the dialog while the run controller asks for it.
import { useQuery } from '@tanstack/preact-query';
import { PREFERENCES_QUERY_KEY } from '../services/query_client';
import { useRuns } from '../shared/RunContext';
import { StartRunDialog, type UpcomingRun } from './StartRunDialog';

export function StartRunDialogSlot({ upcomingRuns = [] }: { upcomingRuns?: readonly UpcomingRun[] }) {
  const { controller } = useRuns();
  // Read from the cache only: the run context loads the preferences.
  const preferences = useQuery<Record<string, unknown> | null>({ queryKey: PREFERENCES_QUERY_KEY, enabled: false });
  if (!controller.showStartConfirmDialog) return null;
  return (
    <StartRunDialog
      open
      onClose={() => controller.setShowStartConfirmDialog(false)}
      onStartNow={() => void controller.handleStartRun()}
      onSchedule={controller.handleScheduleRun}
      upcomingRuns={upcomingRuns}
      showScheduleWarning={preferences.data?.showScheduleWarning !== false}
    />
  );
}
