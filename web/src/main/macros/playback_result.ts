import { notPlayedText, readNotPlayed, type NotPlayedCounts } from '../shared/not_played';

// What a finished test playback says beyond its event count: the back end answers "Playing back <n> events",
// followed by "; " and a summary when inputs did not play, each kind counted as what it is ("1 click and 5 keys
// did not play: 'Tool' is not open, ..."), in the words a run's result uses too.
export function notPlayedSummary(answer: unknown): string | null {
  if (typeof answer !== 'string' || !answer.startsWith('Playing back ')) return null;
  const separator = answer.indexOf('; ');
  if (separator < 0) return null;
  const summary = answer.slice(separator + 2);
  return summary === '' ? null : summary;
}

// What the back end tells every window once a Test's playback has ended (`playback_finished`): how many of its
// events played before it ended, of how many, whether it was stopped (by the user, or by a quit that the user may
// still take back), and its inputs that did not play.
export interface PlaybackFinished {
  played: number;
  total: number;
  cancelled: boolean;
  byQuit: boolean;
  notPlayed: NotPlayedCounts;
}

const count = (value: unknown) => (typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : null);

export function playbackFinished(payload: unknown): PlaybackFinished | null {
  if (payload === null || typeof payload !== 'object') return null;
  const data = payload as Record<string, unknown>;
  const played = count(data.played);
  const total = count(data.total);
  if (played === null || total === null || played > total || typeof data.cancelled !== 'boolean') return null;
  return { played, total, cancelled: data.cancelled, byQuit: data.byQuit === true, notPlayed: readNotPlayed(data.notPlayed) };
}

// A Test stopped by the user (its Stop or the stop key) fails with the back end's cancel text.
const STOPPED_FAILURES = ['Failed to play macro: Playback cancelled', 'Playback cancelled'];

export type TestOutcome = { answer: unknown } | { failure: string };

// The last Test's outcome as the editor and the details panel keep it until the next Test. A stopped Test's count
// comes with `finished`, which may arrive before or after the outcome itself.
export function lastTestText(outcome: TestOutcome, finished: PlaybackFinished | null = null): string {
  if ('failure' in outcome) {
    if (!STOPPED_FAILURES.includes(outcome.failure)) return `Last Test did not play: ${outcome.failure}`;
    if (!finished?.cancelled) return 'Last Test: Test stopped';
    const events = finished.total === 1 ? 'event' : 'events';
    // A quit stops every playback as it is asked, also one that the user then takes back: nothing was pressed.
    const ended = finished.byQuit ? 'ended by Quit' : 'Test stopped';
    const missed = notPlayedText(finished.notPlayed);
    return `Last Test: ${ended} after ${finished.played} of ${finished.total} ${events}${missed === null ? '' : `; ${missed}`}`;
  }
  const summary = notPlayedSummary(outcome.answer);
  if (summary) return `Last Test: ${summary}`;
  const played = typeof outcome.answer === 'string' ? /^Playing back (\d+) events?/.exec(outcome.answer) : null;
  return played ? `Last Test: all ${played[1]} events played` : 'Last Test: played';
}

// A Test's end is told twice, in either order: the answer of play_macro (`outcome`) and the back end's word of
// what played (`finished`). Its text is known once the outcome is, and is told again when the count follows.
export interface TestEnd {
  // The number of events the Test sent: a word of another playback (an earlier one's, late) has another total.
  total: number;
  outcome: TestOutcome | null;
  finished: PlaybackFinished | null;
}

export function withFinished(end: TestEnd, payload: unknown): TestEnd {
  const finished = playbackFinished(payload);
  if (!finished || end.finished || finished.total !== end.total) return end;
  return { ...end, finished };
}

export function testEndText(end: TestEnd): string | null {
  return end.outcome ? lastTestText(end.outcome, end.finished) : null;
}
