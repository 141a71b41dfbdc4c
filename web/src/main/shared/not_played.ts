// The words for the inputs a playback did not post, counted by kind: "1 click and 5 keys did not play". Every
// place that tells a run's result (its notice, Home, Activity, the CSV) words the counts here, in the order and
// form the back end's playback summary uses, so that a Test and a run read alike. Pure.
import type { NotPlayedCounts } from '../../contracts';

export type { NotPlayedCounts };

export const NONE_NOT_PLAYED: NotPlayedCounts = { clicks: 0, drags: 0, keys: 0, scrolls: 0 };

const KINDS = [
  ['clicks', 'click'],
  ['drags', 'drag'],
  ['keys', 'key'],
  ['scrolls', 'scroll'],
] as const;

// A whole count from the back end; anything else (missing, negative, not a number) counts none.
const whole = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0);

// The counts as an event or a stored entry carries them: any member may be missing.
export function readNotPlayed(value: unknown): NotPlayedCounts {
  const counts = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  return { clicks: whole(counts.clicks), drags: whole(counts.drags), keys: whole(counts.keys), scrolls: whole(counts.scrolls) };
}

export function addNotPlayed(a: NotPlayedCounts, b: NotPlayedCounts): NotPlayedCounts {
  return { clicks: a.clicks + b.clicks, drags: a.drags + b.drags, keys: a.keys + b.keys, scrolls: a.scrolls + b.scrolls };
}

export function anyNotPlayed(counts: NotPlayedCounts): boolean {
  return KINDS.some(([kind]) => counts[kind] > 0);
}

// "1 click, 1 drag, 5 keys and 2 scrolls did not play", naming only the kinds with a count; null when every input
// played.
export function notPlayedText(counts: NotPlayedCounts): string | null {
  const parts = KINDS.filter(([kind]) => counts[kind] > 0).map(
    ([kind, one]) => `${counts[kind]} ${one}${counts[kind] === 1 ? '' : 's'}`,
  );
  if (parts.length === 0) return null;
  const listed = parts.length === 1 ? parts[0] : `${parts.slice(0, -1).join(', ')} and ${parts.at(-1)}`;
  return `${listed} did not play`;
}
