// A read-only field that captures a key combination as a global shortcut text, checked by an optional validator
// when the field gives up the focus. A click, Enter or Space starts the capture.
import { Keyboard, X } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { platformName } from './page_services';
import { isTabKey } from '../components/tab_key';
import { formatShortcutForDisplay, shortcutFromKeyEvent } from './shortcut';

export interface ShortcutCaptureInputProps {
  value?: string | null;
  onChange: (shortcut: string | undefined) => void;
  disabled?: boolean;
  validate?: (shortcut: string) => string | null | undefined | Promise<string | null | undefined>;
  placeholder?: string;
}

// A combination is taken this long after its keys, so that a combination still being pressed ends as a whole.
const FINISH_AFTER_CAPTURE_MS = 150;

export function ShortcutCaptureInput({
  value,
  onChange,
  disabled = false,
  validate,
  placeholder = 'Click to set shortcut...',
}: ShortcutCaptureInputProps) {
  const [capturing, setCapturing] = useState(false);
  const [pendingShortcut, setPendingShortcut] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const finishTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);
  const pendingRef = useRef<string | null>(null);
  pendingRef.current = pendingShortcut;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (finishTimer.current) clearTimeout(finishTimer.current);
    };
  }, []);

  useEffect(() => setError(null), [value]);

  const platform = platformName();
  const shown = capturing
    ? pendingShortcut
      ? formatShortcutForDisplay(pendingShortcut, platform)
      : 'Press a key combination...'
    : value
      ? formatShortcutForDisplay(value, platform)
      : '';

  // Capture starts on a deliberate act (a click, Enter, Space), never on the focus alone: Tab must pass the field.
  const startCapture = () => {
    if (disabled || capturing) return;
    setCapturing(true);
    setPendingShortcut(null);
    setError(null);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    // Tab and Shift+Tab always move the focus; leaving the field ends a capture as any blur does.
    if (isTabKey(event)) return;
    if (!capturing) {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        startCapture();
      }
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (event.key === 'Escape') {
      // Cancelled: the pending combination goes, and the focus stays in the field for the next Tab.
      pendingRef.current = null;
      void finishCapture();
      return;
    }
    const shortcut = shortcutFromKeyEvent(event);
    if (!shortcut) return;
    setPendingShortcut(shortcut);
    pendingRef.current = shortcut;
    if (finishTimer.current) clearTimeout(finishTimer.current);
    finishTimer.current = setTimeout(() => void finishCapture(), FINISH_AFTER_CAPTURE_MS);
  };

  // Ends a capture, by its combination's timer, Escape or the focus leaving: the pending combination, when there is
  // one, is checked and stored once. The focus stays where it is.
  const finishCapture = async () => {
    if (finishTimer.current) clearTimeout(finishTimer.current);
    finishTimer.current = null;
    setCapturing(false);
    const shortcut = pendingRef.current;
    pendingRef.current = null;
    if (!shortcut) {
      setPendingShortcut(null);
      return;
    }
    const problem = validate ? await validate(shortcut) : null;
    if (!mounted.current) return;
    setPendingShortcut(null);
    if (problem) {
      setError(problem);
      return;
    }
    onChange(shortcut);
  };

  const ringClass = error ? ' shortcut-field--error' : capturing ? ' shortcut-field--capturing' : '';
  return (
    <div class="shortcut-capture">
      <div class={`shortcut-field${ringClass}`}>
        <Keyboard size={16} aria-hidden="true" />
        <input
          ref={input}
          type="text"
          readOnly
          data-own-escape={capturing ? '' : undefined}
          class="shortcut-field__input"
          value={shown}
          placeholder={placeholder}
          disabled={disabled}
          aria-invalid={error ? true : undefined}
          onClick={startCapture}
          onBlur={() => void finishCapture()}
          onKeyDown={onKeyDown}
        />
        {value && !capturing ? (
          <button
            type="button"
            class="shortcut-field__clear"
            title="Clear shortcut"
            aria-label="Clear shortcut"
            disabled={disabled}
            onClick={() => {
              setError(null);
              setPendingShortcut(null);
              onChange(undefined);
            }}
          >
            <X size={14} aria-hidden="true" />
          </button>
        ) : null}
      </div>
      {capturing ? (
        <p class="shortcut-capture__hint">
          {`Press a key combination (e.g., ${formatShortcutForDisplay('CommandOrControl+Shift+P', platform)}). Press Escape to cancel.`}
        </p>
      ) : null}
      {error ? (
        <p class="shortcut-capture__error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
