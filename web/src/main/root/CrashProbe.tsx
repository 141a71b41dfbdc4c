// In the end-to-end tests' build only: a component that throws while rendering when the test asks, so the
// error boundary can be seen at work on the real page. The delivered build leaves it out.
import { useEffect, useState } from 'preact/hooks';

export const CRASH_PROBE_EVENT = 'pelliquart-test-crash';

export function CrashProbe() {
  const [armed, setArmed] = useState(false);
  useEffect(() => {
    const arm = () => setArmed(true);
    window.addEventListener(CRASH_PROBE_EVENT, arm);
    return () => window.removeEventListener(CRASH_PROBE_EVENT, arm);
  }, []);
  if (armed) throw new Error('Crash probe: a render error asked for by the test');
  return null;
}
