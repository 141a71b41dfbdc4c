// A text that follows the wall clock, such as a finish time: read again every second, it repaints its component only
// when the text itself changes, which for a time to the minute is once a minute rather than at every tick.
import { useEffect, useRef, useState } from 'preact/hooks';

const TICK_MS = 1000;

export function useClockText(text: (now: number) => string, now: () => number): string {
  const shown = text(now());
  const [, setTicked] = useState(shown);
  const latest = useRef(text);
  latest.current = text;
  useEffect(() => {
    const timer = setInterval(() => setTicked(latest.current(now())), TICK_MS);
    return () => clearInterval(timer);
  }, [now]);
  return shown;
}
