// The onboarding dialog's steps: they only move forward, and a granted permission skips its own step.

export const ONBOARDING_STEPS = ['welcome', 'permissions', 'done'] as const;
export type OnboardingStep = (typeof ONBOARDING_STEPS)[number];

export function nextOnboardingStep(step: OnboardingStep, granted: boolean): OnboardingStep {
  if (step === 'welcome') return granted ? 'done' : 'permissions';
  return 'done';
}

export function onboardingProgressPercent(step: OnboardingStep): number {
  return ((ONBOARDING_STEPS.indexOf(step) + 1) / ONBOARDING_STEPS.length) * 100;
}
