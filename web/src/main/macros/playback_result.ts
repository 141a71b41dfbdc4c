// What a finished test playback says beyond its event count: the back end answers "Playing back <n> events",
// followed by "; " and what fell back when a click could not find its element or window.
export function playbackFallback(answer: unknown): string | null {
  if (typeof answer !== 'string' || !answer.startsWith('Playing back ')) return null;
  const separator = answer.indexOf('; ');
  if (separator < 0) return null;
  const fallback = answer.slice(separator + 2);
  return fallback === '' ? null : fallback;
}
