// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RunnableMacro } from '../shared/macro_seam';
import { formatClockTime } from '../shared/time_text';
import { SequenceDotGrid } from './SequenceDotGrid';

const bell: RunnableMacro = { id: 'b', label: 'Bell macro', accent: '#F061A7', iconId: 'bell', active: true, order: 0, rawEvents: [{}] };

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the sequence dot tooltip', () => {
  it("shows the macro's icon and stays over its dot when the page scrolls or the window is resized", async () => {
    vi.useFakeTimers();
    const view = render(
      <SequenceDotGrid sequence={[bell]} count={3} intervalSecs={60} runState="idle" runIterationsCompleted={0} macroActive={false} elapsedSecs={0} now={() => 0} />,
    );
    const dot = view.container.querySelectorAll<HTMLElement>('.sequence-dot')[1];
    let top = 300;
    dot.getBoundingClientRect = () => ({ left: 100, top, width: 14, height: 14, right: 114, bottom: top + 14, x: 100, y: top, toJSON() {} }) as DOMRect;
    fireEvent.mouseEnter(dot);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(150);
    });
    const tooltip = () => view.container.querySelector<HTMLElement>('.sequence-dots__tooltip');
    expect(tooltip()!.textContent).toContain('Bell macro');
    expect(tooltip()!.querySelector('.sequence-dots__tooltip-icon svg.lucide-bell')).not.toBeNull();
    expect(tooltip()!.style.top).toBe('234px');

    for (const [event, target, moved] of [['scroll', document.body, 200], ['resize', window, 120]] as const) {
      top = moved;
      await act(async () => {
        target.dispatchEvent(new Event(event, { bubbles: false }));
      });
      expect(tooltip()!.style.top).toBe(`${moved - 66}px`);
    }
    fireEvent.mouseLeave(dot);
    expect(tooltip()).toBeNull();
  });

  it('moves the hovered entry\'s time with the wall clock while it shows', async () => {
    vi.useFakeTimers();
    let wallClock = Date.UTC(2026, 0, 5, 14, 0, 30);
    const view = render(
      <SequenceDotGrid sequence={[bell]} count={3} intervalSecs={60} runState="idle" runIterationsCompleted={0} macroActive={false} elapsedSecs={0} now={() => wallClock} />,
    );
    fireEvent.mouseEnter(view.container.querySelectorAll<HTMLElement>('.sequence-dot')[2]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(150);
    });
    const time = () => view.container.querySelector('.sequence-dots__tooltip-time')!.textContent;
    expect(time()).toBe(formatClockTime(wallClock + 120_000));
    wallClock += 90_000;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(time()).toBe(formatClockTime(wallClock + 120_000));
  });
});
