// Confirms a run: start now, or choose a time of day for a delayed start (tomorrow when that time has passed).
import { useState } from 'preact/hooks';
import { Modal } from '../components/Modal';
import { defaultDelayedTime, delayedStartTime, formatHourMinute, startsTomorrow } from './scheduled_start';

export interface UpcomingRun {
  title: string;
  startTime: string;
}

export interface StartRunDialogProps {
  open: boolean;
  onClose(): void;
  onStartNow(): void;
  onSchedule(at: Date): void;
  upcomingRuns: readonly UpcomingRun[];
  showScheduleWarning: boolean;
  now?: () => number;
}

export function StartRunDialog(props: StartRunDialogProps) {
  const now = () => new Date((props.now ?? Date.now)());
  const [time, setTime] = useState<string | null>(null);

  const close = () => {
    setTime(null);
    props.onClose();
  };

  if (time === null) {
    const warn = props.showScheduleWarning && props.upcomingRuns.length > 0;
    return (
      <Modal open={props.open} onClose={close} labelledBy="start-run-title" class="dark-card start-run-dialog">
        <h2 id="start-run-title" class="dialog-title">
          Do you want to start the automation now?
        </h2>
        {warn && (
          <div class="start-run-dialog__warning" role="note">
            <p>During this run, the following scheduled events may trigger:</p>
            <ul>
              {props.upcomingRuns.map((run, index) => (
                <li key={index}>
                  <span>{run.title}</span> <span>{run.startTime}</span>
                </li>
              ))}
            </ul>
            <p>Scheduled events will be queued until the current run completes.</p>
          </div>
        )}
        <div class="dialog-footer">
          <button type="button" class="button button--secondary" onClick={() => setTime(defaultDelayedTime(now()))}>
            Delayed start
          </button>
          <button
            type="button"
            class="button button--primary"
            onClick={() => {
              props.onStartNow();
              close();
            }}
          >
            Start now
          </button>
        </div>
      </Modal>
    );
  }

  const start = delayedStartTime(time, now());
  return (
    <Modal open={props.open} onClose={close} labelledBy="start-run-time-title" class="dark-card start-run-dialog">
      <h2 id="start-run-time-title" class="dialog-title">
        When should the automation start?
      </h2>
      <input
        id="delayed-start-time"
        class="time-field"
        type="time"
        value={time}
        onInput={(event) => setTime((event.target as HTMLInputElement).value)}
      />
      {start && startsTomorrow(time, now()) && <p class="start-run-dialog__note">{`Starting tomorrow at ${formatHourMinute(start)}`}</p>}
      <div class="dialog-footer">
        <button type="button" class="button button--secondary" onClick={() => setTime(null)}>
          Cancel
        </button>
        <button
          type="button"
          class="button button--primary"
          disabled={!start}
          onClick={() => {
            const at = delayedStartTime(time, now());
            if (!at) return;
            props.onSchedule(at);
            close();
          }}
        >
          Schedule
        </button>
      </div>
    </Modal>
  );
}
