// Times of the delayed start: the chosen local hour and minute today, or tomorrow when that is not later than now.
const two = (value: number) => String(value).padStart(2, '0');

export function formatHourMinute(time: Date): string {
  return `${two(time.getHours())}:${two(time.getMinutes())}`;
}

// The time field's preset: now plus 30 minutes.
export function defaultDelayedTime(now: Date): string {
  return formatHourMinute(new Date(now.getTime() + 30 * 60_000));
}

// The start time for an "HH:MM" text, or null when the text is no time of day.
export function delayedStartTime(text: string, now: Date): Date | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  if (hours > 23 || minutes > 59) return null;
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate(), hours, minutes, 0, 0);
  if (start.getTime() <= now.getTime()) start.setDate(start.getDate() + 1);
  return start;
}

export function startsTomorrow(text: string, now: Date): boolean {
  const start = delayedStartTime(text, now);
  return start !== null && start.getDate() !== now.getDate();
}

// Time left as HH:MM:SS in whole seconds, 00:00:00 once due.
export function timeLeftText(startTime: number, now: number): string {
  const seconds = Math.max(0, Math.floor((startTime - now) / 1000));
  return `${two(Math.floor(seconds / 3600))}:${two(Math.floor((seconds % 3600) / 60))}:${two(seconds % 60)}`;
}
