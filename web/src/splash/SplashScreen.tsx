// The splash window's only view: the logo and a progress bar while the main window gets ready.
import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../bridge';
import { LOGO_DATA_URL } from '../constants';
import { runSplashSequence } from './splash_sequence';

const sleep = (milliseconds: number) => new Promise<void>((resolve) => setTimeout(resolve, milliseconds));

export function SplashScreen() {
  const [progress, setProgress] = useState(0);
  // Kept for inspection only; the splash shows no error to the user.
  const [, setError] = useState<string | null>(null);

  useEffect(() => {
    void runSplashSequence({
      setProgress,
      setError,
      invoke: (command) => invoke(command),
      sleep,
      logError: (message, context) => console.error(message, context),
      now: () => performance.now(),
    });
  }, []);

  return (
    <div class="splash-screen">
      <img class="splash-logo" src={LOGO_DATA_URL} alt="Pelliquart" />
      <div class="splash-progress">
        <div class="splash-progress-bar" style={{ width: `${progress}%` }} />
      </div>
    </div>
  );
}
