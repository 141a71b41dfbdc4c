// @vitest-environment happy-dom
// The schedule editor as the user types into it: a time field that refuses what is no time of day, and the macro
// list that says which macros a run would skip.
import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RunContext, type RunPage } from '../shared/RunContext';
import type { RunnableMacro } from '../shared/macro_seam';
import { ScheduleEditor } from './ScheduleEditorDialog';
import { createScheduler } from './scheduler_store';

const macro = (id: string, label: string, active: boolean, order: number): RunnableMacro => ({ id, label, accent: '#FF825F', iconId: 'bell', active, order });

function open() {
  const scheduler = createScheduler({
    invoke: vi.fn(async () => []) as never,
    notify: vi.fn(),
    logError: vi.fn(),
    now: () => new Date(2026, 0, 5, 9, 0),
    newId: () => 'id-1',
  });
  scheduler.openAddSchedule();
  scheduler.updateDraft({ title: 'Morning', macroIds: ['m1'] });
  const runs = { macros: [macro('m1', 'Backup', true, 0), macro('m2', 'Report', false, 1)] } as unknown as RunPage;
  const view = render(
    <RunContext.Provider value={runs}>
      <ScheduleEditor scheduler={scheduler} />
    </RunContext.Provider>,
  );
  return { view, scheduler };
}

describe('the schedule editor', () => {
  afterEach(() => cleanup());

  // Typed as the window sends it: the field takes the focus, each change is an input, and the field is left.
  it.each([
    { typed: '2028', shown: '2028', refused: true },
    { typed: '25:00', shown: '25:00', refused: true },
    { typed: '12:60', shown: '12:60', refused: true },
    { typed: 'noon', shown: 'noon', refused: true },
    { typed: '', shown: '', refused: true },
    { typed: '9:05', shown: '09:05', refused: false },
    { typed: '23:59', shown: '23:59', refused: false },
  ])('a time typed as "$typed"', ({ typed, shown, refused }) => {
    const { view, scheduler } = open();
    const field = view.getByRole('textbox', { name: 'Time' }) as HTMLInputElement;
    fireEvent.focus(field);
    fireEvent.input(field, { target: { value: typed } });
    // Nothing is said while the time is being typed.
    expect(view.queryByRole('alert')).toBeNull();
    fireEvent.blur(field);
    expect(field.value).toBe(shown);
    expect(scheduler.getState().scheduleEditor?.draft.startTime).toBe(shown);
    expect(field.getAttribute('aria-invalid')).toBe(String(refused));
    expect(view.queryByRole('alert')?.textContent ?? null).toBe(refused ? 'Enter a time of day as HH:MM, from 00:00 to 23:59.' : null);
    expect((view.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(refused);
  });

  it('marks the macros a run would skip', () => {
    const { view } = open();
    const picks = [...view.container.querySelectorAll('.schedule-macro__pick')].map((pick) => pick.textContent);
    expect(picks).toEqual(['Backup', 'ReportInactive']);
  });
});
