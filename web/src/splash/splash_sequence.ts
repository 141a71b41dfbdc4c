// The splash page's hand-over to the main window: fill the bar, show the main window, close the splash window.
// Waits and commands come in as arguments, so the sequence runs the same under a virtual clock.
import type { CommandName } from '../contracts';
import { SPLASH_CLOSE_DELAY_MS, SPLASH_STEP_MS } from '../constants';

export const SPLASH_PROGRESS_STEPS: readonly number[] = Array.from({ length: 11 }, (_, index) => index * 10);

export interface SplashEnvironment {
  setProgress(percent: number): void;
  setError(text: string): void;
  invoke(command: CommandName): Promise<unknown>;
  sleep(milliseconds: number): Promise<void>;
  logError(message: string, context: Record<string, unknown>): void;
  // With a clock, each wait ends at its place in the fixed sequence (start + 80 ms per step), so a timer that
  // fires late on a busy machine, or while the main page loads in the same web process, is made up at the next
  // step instead of pushing every later step back.
  now?(): number;
}

export async function runSplashSequence(environment: SplashEnvironment): Promise<void> {
  const start = environment.now?.();
  const waitUntil = (offset: number) =>
    environment.sleep(start === undefined ? SPLASH_STEP_MS : Math.max(0, start + offset - environment.now!()));
  try {
    for (const [index, percent] of SPLASH_PROGRESS_STEPS.entries()) {
      environment.setProgress(percent);
      await waitUntil((index + 1) * SPLASH_STEP_MS);
    }
    await environment.invoke('show_main_window');
    await environment.sleep(SPLASH_CLOSE_DELAY_MS);
    await environment.invoke('close_splash_window');
  } catch (error) {
    environment.logError('Splash screen error', { error });
    // A command's failure arrives as plain text, which is not an error object.
    environment.setError(error instanceof Error ? error.message : 'Failed to initialize');
    try {
      await environment.invoke('show_main_window');
      await environment.invoke('close_splash_window');
    } catch (recoveryError) {
      environment.logError('Failed to recover from splash error', { error: recoveryError });
    }
  }
}
