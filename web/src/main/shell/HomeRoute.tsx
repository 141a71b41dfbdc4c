// The `home` view as the shell shows it: the delayed-start panel while a start waits, the dashboard otherwise.
import { ScheduledStartView } from '../runs/ScheduledStartView';
import { useRuns } from '../shared/RunContext';
import { useShell } from '../shared/shell_context';
import { HomeView } from '../dashboard/HomeView';
import { successRate } from '../dashboard/dashboard_model';
import { useRunStats } from '../shared/useRunStats';

export function HomeRoute() {
  const { controller: run, sequence, settings, services, showMiniPlayer, handleToggleMiniPlayer } = useRuns();
  const { pendingAction } = useShell();
  const stats = useRunStats(services.invoke, services.logError);

  if (run.runState === 'scheduled') {
    return run.scheduledStartTime === null ? null : (
      <ScheduledStartView startTime={run.scheduledStartTime} onCancel={run.handleCancelSchedule} />
    );
  }
  return (
    <HomeView
      runState={run.runState}
      countdownRemaining={run.countdownRemaining}
      runIterationsCompleted={run.runIterationsCompleted}
      notPlayed={run.notPlayed}
      activeRunMacro={run.activeRunMacro}
      macroCountdown={run.macroCountdown}
      macroSequence={sequence.macroSequence}
      runDuration={settings.runDuration}
      interactionInterval={settings.interactionInterval}
      countdownSeconds={settings.countdownSeconds}
      randomInteractions={settings.randomInteractions}
      notificationsEnabled={settings.notificationsEnabled}
      onRunDurationChange={settings.handleRunDurationChange}
      onInteractionIntervalChange={settings.handleInteractionIntervalChange}
      onCountdownInput={settings.handleCountdownInput}
      onRandomInteractionsChange={settings.setRandomInteractions}
      onNotificationsChange={settings.setNotificationsEnabled}
      showMiniPlayer={showMiniPlayer}
      onToggleMiniPlayer={handleToggleMiniPlayer}
      busy={pendingAction !== null}
      totalRuns={stats.totalRuns}
      successRate={successRate(stats.runsToday, stats.successfulRunsToday)}
      onStart={() => run.setShowStartConfirmDialog(true)}
      onStop={() => void run.handleStopRun()}
      onPause={run.handleCtaClick}
      onResume={() => void run.handleResumeRun()}
    />
  );
}
