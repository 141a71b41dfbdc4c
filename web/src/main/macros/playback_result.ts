// What a finished test playback says beyond its event count: the back end answers "Playing back <n> events",
// followed by "; " and a summary when clicks did not play (neither on their element nor in their window).
export function clicksNotPlayed(answer: unknown): string | null {
  if (typeof answer !== 'string' || !answer.startsWith('Playing back ')) return null;
  const separator = answer.indexOf('; ');
  if (separator < 0) return null;
  const summary = answer.slice(separator + 2);
  return summary === '' ? null : summary;
}

// The last Test's outcome as the editor and the details panel keep it until the next Test.
export function lastTestText(outcome: { answer: unknown } | { failure: string }): string {
  if ('failure' in outcome) return `Last Test did not play: ${outcome.failure}`;
  const summary = clicksNotPlayed(outcome.answer);
  if (summary) return `Last Test: ${summary}`;
  const played = typeof outcome.answer === 'string' ? /^Playing back (\d+) events?/.exec(outcome.answer) : null;
  return played ? `Last Test: all ${played[1]} events played` : 'Last Test: played';
}
