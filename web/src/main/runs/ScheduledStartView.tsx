// Shown on the home view while a delayed start waits: the time left, the start time and its cancel.
import { useEffect, useState } from 'preact/hooks';
import { formatHourMinute, timeLeftText } from './scheduled_start';

export function ScheduledStartView(props: { startTime: number; onCancel(): void; now?: () => number }) {
  const now = props.now ?? Date.now;
  const [at, setAt] = useState(now);
  useEffect(() => {
    const timer = setInterval(() => setAt(now()), 1000);
    return () => clearInterval(timer);
  }, []);
  return (
    <section class="glass-card scheduled-start">
      <span class="scheduled-start__badge">Scheduled</span>
      <h2>Your automation is scheduled</h2>
      <div class="scheduled-start__left" data-testid="scheduled-time-left">
        {timeLeftText(props.startTime, at)}
      </div>
      <p>{`Starting at ${formatHourMinute(new Date(props.startTime))}`}</p>
      <button type="button" class="run-button run-button--stop" onClick={props.onCancel}>
        Cancel scheduled run
      </button>
    </section>
  );
}
