// The first launch's greeting: welcome, the Accessibility permission, done. It cannot be dismissed; its last
// button ends the first launch.
import { Check, ChevronRight, CircleCheck, LoaderCircle, Mouse, Sparkles } from 'lucide-preact';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../../bridge';
import { LOGO_DATA_URL } from '../../constants';
import type { PermissionReport } from '../../contracts';
import { KeyCaps, STOP_RECORDING_KEYS } from '../components/KeyCaps';
import { Modal } from '../components/Modal';
import { frontendLogger } from '../services/page_logger';
import { nextOnboardingStep, onboardingProgressPercent, type OnboardingStep } from './onboarding_steps';

export interface OnboardingDialogProps {
  open: boolean;
  onComplete(): void;
}

async function accessibilityGranted(): Promise<boolean | null> {
  try {
    const report = await invoke<PermissionReport>('check_permissions');
    return report.accessibility === true;
  } catch (error) {
    frontendLogger.error('Failed to check permissions', { error: String(error) });
    return null;
  }
}

function WelcomeStep({ onNext }: { onNext(): void }) {
  return (
    <div class="onboarding-step" aria-labelledby="onboarding-title" aria-describedby="onboarding-description">
      <img class="onboarding-logo" src={LOGO_DATA_URL} alt="Pelliquart logomark" draggable={false} />
      <h2 class="onboarding-heading">Welcome to Pelliquart</h2>
      <p class="onboarding-line">Automate your repetitive tasks with powerful macro recording</p>
      <span id="onboarding-title" class="visually-hidden">
        Welcome to Pelliquart
      </span>
      <span id="onboarding-description" class="visually-hidden">
        Get started with macro recording and automation
      </span>
      <div class="onboarding-cards">
        <div class="onboarding-card">
          <Mouse size={20} aria-hidden="true" />
          <div>
            <div class="onboarding-card__title">Record Your Actions</div>
            <div class="onboarding-card__text">Capture mouse clicks, keyboard input, and more</div>
          </div>
        </div>
        <div class="onboarding-card">
          <Sparkles size={20} aria-hidden="true" />
          <div>
            <div class="onboarding-card__title">Smart Automation</div>
            <div class="onboarding-card__text">Run macros automatically on a schedule</div>
          </div>
        </div>
      </div>
      <button type="button" class="button button--primary button--full" onClick={onNext}>
        Get Started
        <ChevronRight size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

interface PermissionsStepProps {
  granted: boolean;
  checking: boolean;
  onCheck(): void;
  onNext(): void;
}

function PermissionsStep(props: PermissionsStepProps) {
  return (
    <div class="onboarding-step">
      <h2 id="onboarding-title" class="dialog-title">
        Accessibility Permissions
      </h2>
      <p id="onboarding-description" class="dialog-description">
        Pelliquart needs accessibility permissions to record and play macros
      </p>
      {props.granted ? (
        <div class="onboarding-status onboarding-status--granted">
          <CircleCheck size={22} aria-hidden="true" />
          <div>
            <div class="onboarding-card__title">Permissions Granted</div>
            <div class="onboarding-card__text">You can now record and play macros</div>
          </div>
        </div>
      ) : (
        <>
          <div class="onboarding-status onboarding-status--missing">
            <Mouse size={22} aria-hidden="true" />
            <div>
              <div class="onboarding-card__title">Enable Accessibility</div>
              <div class="onboarding-card__text">Required to control mouse and keyboard</div>
            </div>
          </div>
          <ol class="onboarding-instructions">
            <li>1. Use an X11 session whose display server offers XTEST and RECORD</li>
            <li>2. Run the accessibility bus (at-spi2-core) for the element under each click</li>
            <li>3. Press Check Again to continue setup</li>
          </ol>
        </>
      )}
      <div class="dialog-footer">
        <button
          type="button"
          class="button button--primary"
          disabled={props.checking}
          onClick={props.granted ? props.onNext : props.onCheck}
        >
          {props.checking ? (
            <>
              <LoaderCircle size={16} aria-hidden="true" class="spin" />
              Checking...
            </>
          ) : props.granted ? (
            <>
              Continue
              <ChevronRight size={16} aria-hidden="true" />
            </>
          ) : (
            'Check Again'
          )}
        </button>
      </div>
    </div>
  );
}

function DoneStep({ onComplete }: { onComplete(): void }) {
  return (
    <div class="onboarding-step">
      <div class="onboarding-done-check">
        <Check size={40} aria-hidden="true" />
      </div>
      <h2 class="onboarding-heading">You are All Set!</h2>
      <p class="onboarding-line">Pelliquart is ready to help you automate your tasks</p>
      <span id="onboarding-title" class="visually-hidden">
        Setup Complete
      </span>
      <span id="onboarding-description" class="visually-hidden">
        Pelliquart is ready to use
      </span>
      <div class="tip-box">
        <strong>Quick tip:</strong> Press <KeyCaps keys={STOP_RECORDING_KEYS} /> to stop a recording at any time.
      </div>
      <button type="button" class="button button--primary button--full" onClick={onComplete}>
        Start Using Pelliquart
      </button>
    </div>
  );
}

export function OnboardingDialog({ open, onComplete }: OnboardingDialogProps) {
  const [step, setStep] = useState<OnboardingStep>('welcome');
  const [checking, setChecking] = useState(false);
  const [granted, setGranted] = useState(false);
  const mounted = useRef(true);

  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const check = useCallback(async () => {
    setChecking(true);
    const answer = await accessibilityGranted();
    if (!mounted.current) return;
    if (answer !== null) setGranted(answer);
    setChecking(false);
  }, []);

  // A quiet first look when the dialog opens, so a granted permission skips its step.
  useEffect(() => {
    if (!open) return;
    void accessibilityGranted().then((answer) => {
      if (mounted.current && answer !== null) setGranted(answer);
    });
  }, [open]);

  useEffect(() => {
    if (open && step === 'permissions') void check();
  }, [open, step, check]);


  const next = () => setStep((current) => nextOnboardingStep(current, granted));

  return (
    <Modal
      open={open}
      dismissible={false}
      labelledBy="onboarding-title"
      describedBy="onboarding-description"
      class="dark-card onboarding-dialog"
    >
      <div class="onboarding-progress" aria-hidden="true">
        <div class="onboarding-progress__bar" style={{ width: `${onboardingProgressPercent(step)}%` }} />
      </div>
      {step === 'welcome' ? <WelcomeStep onNext={next} /> : null}
      {step === 'permissions' ? (
        <PermissionsStep
          granted={granted}
          checking={checking}
          onCheck={check}
          onNext={next}
        />
      ) : null}
      {step === 'done' ? <DoneStep onComplete={onComplete} /> : null}
    </Modal>
  );
}
