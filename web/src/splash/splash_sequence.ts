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
}

export async function runSplashSequence(environment: SplashEnvironment): Promise<void> {
  try {
    for (const percent of SPLASH_PROGRESS_STEPS) {
      environment.setProgress(percent);
      await environment.sleep(SPLASH_STEP_MS);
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
