// @vitest-environment happy-dom
// The shortcut field and the keyboard: the focus passing through it starts nothing, Tab and Shift+Tab leave it in
// either state and store nothing, and only a click, Enter or Space starts a capture.
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ShortcutCaptureInput } from './ShortcutCaptureInput';

const PROMPT = 'Press a key combination...';

function renderField() {
  const onChange = vi.fn();
  const view = render(
    <div>
      <button type="button">Before</button>
      <ShortcutCaptureInput value={null} onChange={onChange} placeholder="Click to set a global shortcut..." />
      <button type="button">After</button>
    </div>,
  );
  const field = view.getByPlaceholderText('Click to set a global shortcut...') as HTMLInputElement;
  return { view, field, onChange };
}

const settle = () => act(async () => {});

describe('the shortcut field', () => {
  afterEach(() => cleanup());

  const tabs = [
    { name: 'Tab', press: { key: 'Tab', code: 'Tab' } },
    { name: 'Shift+Tab', press: { key: 'Tab', code: 'Tab', shiftKey: true } },
    // What the window reported for Shift+Tab: a key without a name, on the Tab key.
    { name: 'Shift+Tab without a key name', press: { key: 'Unidentified', code: 'Tab', shiftKey: true } },
  ];
  const states = [
    { state: 'reached by the focus', capture: (_field: HTMLInputElement) => {} },
    { state: 'capturing', capture: (field: HTMLInputElement) => fireEvent.click(field) },
  ];
  const cases = tabs.flatMap((tab) => states.map((state) => ({ ...tab, ...state })));

  it.each(cases)('$name passes the field $state and stores nothing', async ({ press, capture }) => {
    const { field, onChange } = renderField();
    field.focus();
    await settle();
    expect(field.value).toBe('');
    capture(field);
    await settle();
    const moved = fireEvent.keyDown(field, press);
    // Not prevented: the browser (or the dialog around the field) moves the focus on.
    expect(moved).toBe(true);
    field.blur();
    await settle();
    expect(onChange).not.toHaveBeenCalled();
    expect(field.value).toBe('');
  });

  it.each([
    { name: 'a click', start: (field: HTMLInputElement) => fireEvent.click(field) },
    { name: 'Enter', start: (field: HTMLInputElement) => fireEvent.keyDown(field, { key: 'Enter', code: 'Enter' }) },
    { name: 'Space', start: (field: HTMLInputElement) => fireEvent.keyDown(field, { key: ' ', code: 'Space' }) },
  ])('$name starts a capture that a combination completes', async ({ start }) => {
    const { field, onChange } = renderField();
    field.focus();
    start(field);
    await settle();
    expect(field.value).toBe(PROMPT);
    fireEvent.keyDown(field, { key: 'P', code: 'KeyP', ctrlKey: true, shiftKey: true });
    field.blur();
    await settle();
    expect(onChange).toHaveBeenCalledWith('CommandOrControl+Shift+P');
  });

  it('stores no key the page cannot name', async () => {
    const { field, onChange } = renderField();
    field.focus();
    fireEvent.click(field);
    await settle();
    fireEvent.keyDown(field, { key: 'Unidentified', code: '', ctrlKey: true });
    field.blur();
    await settle();
    expect(onChange).not.toHaveBeenCalled();
  });

  it('leaves Escape to the dialog until a capture starts', async () => {
    const { field } = renderField();
    field.focus();
    await settle();
    expect(field.closest('[data-own-escape]')).toBeNull();
    fireEvent.click(field);
    await settle();
    expect(field.closest('[data-own-escape]')).not.toBeNull();
  });

  // The focus stays in the field once a capture ends, so the next Tab goes on from it and not from the page.
  it.each([
    { name: 'a combination', press: { key: 'P', code: 'KeyP', ctrlKey: true, shiftKey: true }, stored: 'CommandOrControl+Shift+P' },
    { name: 'Escape', press: { key: 'Escape', code: 'Escape' }, stored: null },
  ])('keeps the focus after $name ends a capture', async ({ press, stored }) => {
    vi.useFakeTimers();
    try {
      const { field, onChange } = renderField();
      field.focus();
      fireEvent.click(field);
      await settle();
      fireEvent.keyDown(field, press);
      await act(async () => {
        vi.advanceTimersByTime(500);
      });
      expect(document.activeElement).toBe(field);
      expect(field.value).not.toBe(PROMPT);
      if (stored) expect(onChange).toHaveBeenCalledWith(stored);
      else expect(onChange).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});
