// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { warmTextStyles, type WarmupScheduler } from './text_style_warmup';

// A scheduler that runs nothing until the test turns it, so each idle turn can be looked at on its own.
function manualScheduler() {
  const queued: (() => void)[] = [];
  const scheduler: WarmupScheduler = { later: (callback) => queued.push(callback) };
  return { scheduler, turn: () => queued.shift()?.(), pending: () => queued.length };
}

describe('warmTextStyles', () => {
  it('lays out each class once, one per turn, and leaves nothing in the page', () => {
    document.body.innerHTML = '<div id="root"><span class="toast__title">Run started</span></div>';
    // Nothing awaits below, so the observer's records are all still there to take at the end.
    const observer = new MutationObserver(() => {});
    observer.observe(document.body, { childList: true });
    const { scheduler, turn, pending } = manualScheduler();

    warmTextStyles(['toast__title', 'toast__description'], document, scheduler);
    expect(document.body.innerHTML).toBe('<div id="root"><span class="toast__title">Run started</span></div>');

    const afterEachTurn: number[] = [];
    while (pending() > 0) {
      turn();
      afterEachTurn.push(document.querySelectorAll('.toast__title, .toast__description').length);
    }
    const added = observer.takeRecords().flatMap((record) => [...record.addedNodes]);
    const laidOut = added.map((node) => (node as Element).className);
    observer.disconnect();

    expect(laidOut).toEqual(['toast__title', 'toast__description']);
    // Only the page's own toast title is ever found by a query between turns.
    expect(afterEachTurn.every((count) => count === 1)).toBe(true);
    expect(document.body.innerHTML).toBe('<div id="root"><span class="toast__title">Run started</span></div>');
  });
});
