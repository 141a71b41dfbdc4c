// The back end's answers most of the pages' tests start from.
import type { AutomationStatus } from '../../contracts';

// A ready engine, with the input permission granted or not.
export function engineStatus(accessibility: boolean): AutomationStatus {
  return {
    state: 'ready',
    recording: false,
    playback: false,
    accessibility_enabled: accessibility,
    ready: true,
    last_error: null,
    recorded_event_count: 0,
  };
}

export const runSettings = {
  runDuration: '07:00:00',
  interactionInterval: '00:30:00',
  randomInteractions: false,
  notificationsEnabled: true,
  countdownSecs: 5,
  lastRunTimestamp: 1,
  nextRunTimestamp: 2,
};
