// Decides whether this start is the first launch: until the back end answers nothing renders; then the shell, the
// update modal and the onboarding dialog. Completing the onboarding stores the flag; a failed store still
// closes the dialog (it opens again at the next start).
import type { ComponentChildren } from 'preact';
import { useCallback, useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge';
import { frontendLogger } from '../services/page_logger';
import { OnboardingDialog } from './OnboardingDialog';

export function FirstLaunchGate({ shell, updateModal }: { shell: ComponentChildren; updateModal: ComponentChildren }) {
  const [showOnboarding, setShowOnboarding] = useState<boolean | null>(null);

  useEffect(() => {
    let live = true;
    invoke<boolean>('get_first_launch_completed').then(
      (completed) => live && setShowOnboarding(completed !== true),
      (error: unknown) => {
        frontendLogger.warn('Failed to read the first-launch flag', { error: String(error) });
        if (live) setShowOnboarding(true);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const complete = useCallback(async () => {
    try {
      await invoke('set_first_launch_completed', { completed: true });
    } catch (error) {
      frontendLogger.warn('Failed to store the first-launch flag', { error: String(error) });
    }
    setShowOnboarding(false);
  }, []);

  if (showOnboarding === null) return null;
  return (
    <>
      {shell}
      {updateModal}
      <OnboardingDialog open={showOnboarding} onComplete={complete} />
    </>
  );
}
