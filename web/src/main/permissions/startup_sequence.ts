// The automation start-up order: ask for the status, bring the engine up, ask again. A failed first question
// ends the sequence (the back end is not answering); a failed start-up keeps the first status.
import type { AutomationStatus } from '../../contracts';

export interface StartupSteps {
  checkStatus(): Promise<AutomationStatus | null>;
  initialize(): Promise<AutomationStatus>;
  setStatus(status: AutomationStatus): void;
  logError(message: string, context: Record<string, unknown>): void;
}

export async function runStartupSequence(steps: StartupSteps): Promise<void> {
  if ((await steps.checkStatus()) === null) return;
  try {
    steps.setStatus(await steps.initialize());
  } catch (error) {
    steps.logError('Failed to initialize automation engine', { error: String(error) });
    return;
  }
  await steps.checkStatus();
}

// True only while a status is held and it says the Accessibility permission is missing.
export function needsPermissionsFor(status: AutomationStatus | null): boolean {
  return status !== null && status.accessibility_enabled === false;
}
