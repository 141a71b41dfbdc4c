// @vitest-environment happy-dom
import { act, cleanup, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ToastList, notify } from './toasts';
import { createToastQueue } from './toast_queue';

describe('ToastList', () => {
  afterEach(() => cleanup());

  it('shows titles and descriptions as text, never as markup', async () => {
    const queue = createToastQueue({ setTimeout: () => 0, clearTimeout: () => {} });
    const view = render(<ToastList theme="dark" queue={queue} />);
    const hostile = '<img src=x onerror="window.hit=1">';
    await act(async () => {
      queue.show({ type: 'error', title: hostile, description: `Macro ${hostile}` });
    });
    expect(view.getByText(hostile).textContent).toBe(hostile);
    expect(view.getByText(`Macro ${hostile}`)).toBeTruthy();
    expect(document.querySelector('img')).toBeNull();
  });

  it('follows the theme, and the system scheme for "system"', () => {
    vi.stubGlobal('matchMedia', () => ({ matches: true }));
    const queue = createToastQueue({ setTimeout: () => 0, clearTimeout: () => {} });
    const { rerender } = render(<ToastList theme="light" queue={queue} />);
    expect(document.querySelector('.toast-list--light')).not.toBeNull();
    rerender(<ToastList theme="system" queue={queue} />);
    expect(document.querySelector('.toast-list--dark')).not.toBeNull();
    vi.unstubAllGlobals();
  });

  it('notify defaults to the info kind', async () => {
    const view = render(<ToastList theme="dark" />);
    await act(async () => notify('Saved'));
    expect(view.getByText('Saved').closest('.toast')?.classList.contains('toast--info')).toBe(true);
  });
});
