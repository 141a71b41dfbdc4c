// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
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

  it('shows the newest in full and folds the others to their title line; each opens when pressed and closes', async () => {
    const queue = createToastQueue({ setTimeout: () => 0, clearTimeout: () => {} });
    const view = render(<ToastList theme="dark" queue={queue} />);
    await act(async () => {
      for (const title of ['Own window: not every click played', "Completed 'Own window'", 'Run complete']) queue.show({ type: 'info', title, description: `${title}: details` });
    });
    const shown = () =>
      [...document.querySelectorAll('.toast')].map((toast) => ({
        title: toast.querySelector('.toast__title')!.textContent,
        folded: toast.classList.contains('toast--folded'),
        described: !toast.querySelector('.toast__description')!.classList.contains('visually-hidden'),
      }));
    expect(shown()).toEqual([
      { title: 'Own window: not every click played', folded: true, described: false },
      { title: "Completed 'Own window'", folded: true, described: false },
      { title: 'Run complete', folded: false, described: true },
    ]);
    await act(async () => {
      fireEvent.click(view.getByRole('button', { name: 'Own window: not every click played' }));
    });
    expect(shown().map((toast) => toast.folded)).toEqual([false, true, true]);
    // Closing the opened one opens the newest again; a folded one closes from its own button.
    await act(async () => {
      fireEvent.click(view.getAllByLabelText('Close')[0]);
    });
    expect(shown().map((toast) => [toast.title, toast.folded])).toEqual([
      ["Completed 'Own window'", true],
      ['Run complete', false],
    ]);
    await act(async () => {
      fireEvent.click(view.getAllByLabelText('Close')[0]);
    });
    expect(shown().map((toast) => toast.title)).toEqual(['Run complete']);
  });

  it('names each toast by its title and describes it by its text; an action shows and acts only unfolded', async () => {
    const queue = createToastQueue({ setTimeout: () => 0, clearTimeout: () => {} });
    const view = render(<ToastList theme="dark" queue={queue} />);
    const opened: string[] = [];
    await act(async () => {
      queue.show({ type: 'warning', title: 'Steps could not be restored', description: 'The file was moved.', lasting: true, action: { label: 'Open folder', run: () => opened.push('folder') } });
    });
    const toast = view.getByRole('status', { name: 'Steps could not be restored' });
    expect(document.getElementById(toast.getAttribute('aria-describedby')!)?.textContent).toBe('The file was moved.');
    fireEvent.click(view.getByRole('button', { name: 'Open folder' }));
    expect(opened).toEqual(['folder']);
    // A newer toast folds it to its title line: the action waits until it is opened again.
    await act(async () => {
      queue.show({ type: 'info', title: 'Run complete' });
    });
    expect(view.queryByRole('button', { name: 'Open folder' })).toBeNull();
    expect(view.getByRole('status', { name: 'Run complete' }).hasAttribute('aria-describedby')).toBe(false);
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
