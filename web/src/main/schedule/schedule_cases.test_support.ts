import { describe, expect, it } from 'vitest';
import {
  INITIAL_SCHEDULER_STATE,
  canSaveDraft,
  drainQueue,
  moveSelected,
  recordFromDraft,
  recurrenceLabel,
  scheduledSequence,
  existingMacroIds,
  schedulesOnWeekday,
  tick,
  upcomingRunsInTimeframe,
  withSaved,
  type ScheduleDraft,
  type ScheduledRunRecord,
  type SchedulerRunState,
  type SchedulerState,
  type TickInputs,
} from './schedule_model';

// Local wall-clock time in the zone under test.
const at = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s);

function schedule(over: Partial<ScheduledRunRecord>): ScheduledRunRecord {
  return {
    id: 'a',
    title: 'Morning',
    macroIds: ['m1'],
    startTime: '09:00',
    recurrence: 'daily',
    enabled: true,
    // Wednesday 2026-12-09, noon local
    createdAt: at(2026, 12, 9, 12).toISOString(),
    updatedAt: at(2026, 12, 11, 12).toISOString(),
    ...over,
  };
}

function inputs(runs: ScheduledRunRecord[], over: Partial<TickInputs> = {}): TickInputs {
  return { runs, leadMinutes: 2, runState: 'idle', actionPending: false, ...over };
}

const started = (effects: ReturnType<typeof tick>['effects']) =>
  effects.flatMap((effect) => (effect.kind === 'start' ? [effect.schedule.id] : []));
const toasts = (effects: ReturnType<typeof tick>['effects']) =>
  effects.flatMap((effect) => (effect.kind === 'toast' ? [`${effect.title}: ${effect.body}`] : []));

// Run by one file per time zone: the zone is set before any case's date is made.
export function schedulerCases(zone: string) {
describe(`scheduler in ${zone}`, () => {

  // 2026-12-16 is a Wednesday, 2026-12-18 a Friday, 2026-12-19 a Saturday.
  it.each([
    ['daily on a Saturday', schedule({ recurrence: 'daily' }), at(2026, 12, 19, 9), true],
    ['weekly on its creation weekday', schedule({ recurrence: 'weekly' }), at(2026, 12, 16, 9), true],
    ['weekly edited on Friday still Wednesday', schedule({ recurrence: 'weekly' }), at(2026, 12, 18, 9), false],
    ['weekdays on Friday', schedule({ recurrence: 'weekdays' }), at(2026, 12, 18, 9), true],
    ['weekdays on Saturday', schedule({ recurrence: 'weekdays' }), at(2026, 12, 19, 9), false],
    ['one-off on its date', schedule({ recurrence: 'none', date: '2026-12-18' }), at(2026, 12, 18, 9), true],
    ['one-off for tomorrow', schedule({ recurrence: 'none', date: '2026-12-19' }), at(2026, 12, 18, 9), false],
    ['switched off', schedule({ enabled: false }), at(2026, 12, 18, 9), false],
    ['unknown recurrence', schedule({ recurrence: 'hourly' }), at(2026, 12, 18, 9), false],
  ])('starts at its minute: %s', (_name, record, now, starts) => {
    expect(started(tick(INITIAL_SCHEDULER_STATE, now, inputs([record])).effects)).toEqual(starts ? ['a'] : []);
  });

  it('reminds at the lead time once, starts at the minute once, and again the next day', () => {
    const record = schedule({});
    const steps: [Date, string[], string[]][] = [
      [at(2026, 12, 18, 8, 57, 50), [], []],
      [at(2026, 12, 18, 8, 58, 0), ['Scheduled Run Starting Soon: "Morning" will start in 2 minutes'], []],
      [at(2026, 12, 18, 8, 59, 30), [], []],
      [at(2026, 12, 18, 9, 0, 0), ['Scheduled Run Starting: "Morning" is now running'], ['a']],
      [at(2026, 12, 18, 9, 0, 30), [], []],
      [at(2026, 12, 19, 8, 59, 10), ['Scheduled Run Starting Soon: "Morning" will start in 1 minute'], []],
      [at(2026, 12, 19, 9, 0, 10), ['Scheduled Run Starting: "Morning" is now running'], ['a']],
    ];
    let state: SchedulerState = INITIAL_SCHEDULER_STATE;
    for (const [now, expectedToasts, expectedStarts] of steps) {
      const result = tick(state, now, inputs([record]));
      expect([toasts(result.effects), started(result.effects)], now.toString()).toEqual([expectedToasts, expectedStarts]);
      state = result.state;
    }
  });

  it.each([
    [0, at(2026, 12, 18, 8, 59), []],
    [30, at(2026, 12, 18, 8, 30), ['Scheduled Run Starting Soon: "Morning" will start in 30 minutes']],
    [30, at(2026, 12, 18, 8, 29), []],
  ])('lead time %i at %s', (lead, now, expected) => {
    expect(toasts(tick(INITIAL_SCHEDULER_STATE, now, inputs([schedule({})], { leadMinutes: lead })).effects)).toEqual(expected);
  });

  it('queues starts first in, first out, each once, while a run or an action is under way', () => {
    const first = schedule({ id: 'a', title: 'First' });
    const second = schedule({ id: 'b', title: 'Second' });
    const third = schedule({ id: 'c', title: 'Third', startTime: '09:01' });
    const runs = [first, second, third];
    type Step = [string, Date | null, SchedulerRunState, boolean, string[], string[]];
    const steps: Step[] = [
      // both due at 09:00 while idle: the first starts, the second waits behind it
      ['due together', at(2026, 12, 18, 9), 'idle', false, ['a'], ['b']],
      ['start pending', null, 'idle', true, [], ['b']],
      ['running, next minute', at(2026, 12, 18, 9, 1), 'running', false, [], ['b', 'c']],
      ['same minute again', at(2026, 12, 18, 9, 1, 30), 'paused', false, [], ['b', 'c']],
      ['scheduled start counts as busy', null, 'scheduled', false, [], ['b', 'c']],
      ['run completed', null, 'completed', false, ['b'], ['c']],
      ['second run in countdown', null, 'countdown', false, [], ['c']],
      ['back to idle', null, 'idle', false, ['c'], []],
    ];
    let state: SchedulerState = INITIAL_SCHEDULER_STATE;
    for (const [name, now, runState, actionPending, expectedStarts, expectedQueue] of steps) {
      const context = { runState, actionPending };
      const result = now ? tick(state, now, inputs(runs, context)) : drainQueue(state, context);
      expect([started(result.effects), result.state.queue.map((queued) => queued.id)], name).toEqual([
        expectedStarts,
        expectedQueue,
      ]);
      state = result.state;
    }
  });

  it('says a start is queued', () => {
    const result = tick(INITIAL_SCHEDULER_STATE, at(2026, 12, 18, 9), inputs([schedule({})], { runState: 'running' }));
    expect(toasts(result.effects)).toEqual(['Scheduled Run Queued: "Morning" will start after current run']);
  });

  it('forgets the day after the once-keys are emptied (reload within the minute)', () => {
    const first = tick(INITIAL_SCHEDULER_STATE, at(2026, 12, 18, 9, 0, 5), inputs([schedule({})]));
    expect(started(tick(first.state, at(2026, 12, 18, 9, 0, 40), inputs([schedule({})])).effects)).toEqual([]);
    expect(started(tick(INITIAL_SCHEDULER_STATE, at(2026, 12, 18, 9, 0, 40), inputs([schedule({})])).effects)).toEqual(['a']);
  });

  it.each([
    ['one-off tomorrow on its tab', schedule({ recurrence: 'none', date: '2026-12-19' }), 6, true],
    ['one-off tomorrow not on today', schedule({ recurrence: 'none', date: '2026-12-19' }), 5, false],
    ['one-off 7.6 days on (rounded down)', schedule({ recurrence: 'none', date: '2026-12-26' }), 6, true],
    ['one-off 8.6 days on', schedule({ recurrence: 'none', date: '2026-12-27' }), 0, false],
    ['one-off 6.4 days ago (-7)', schedule({ recurrence: 'none', date: '2026-12-12' }), 6, true],
    ['one-off 7.4 days ago (-8)', schedule({ recurrence: 'none', date: '2026-12-11' }), 5, false],
    ['weekly on Wednesday tab', schedule({ recurrence: 'weekly' }), 3, true],
    ['weekly not on Friday tab', schedule({ recurrence: 'weekly' }), 5, false],
    ['weekdays on Sunday tab', schedule({ recurrence: 'weekdays' }), 0, false],
    ['switched off', schedule({ enabled: false }), 5, false],
  ])('day tab: %s', (_name, record, weekday, shown) => {
    expect(schedulesOnWeekday([record], weekday, at(2026, 12, 18, 10)).length).toBe(shown ? 1 : 0);
  });

  it.each([
    [schedule({ recurrence: 'none' }), 'Once'],
    [schedule({ recurrence: 'daily' }), 'Daily'],
    [schedule({ recurrence: 'weekly' }), 'Weekly on Wed'],
    [schedule({ recurrence: 'weekdays' }), 'Weekdays'],
    [schedule({ recurrence: 'hourly' }), 'hourly'],
  ])('list label %#', (record, label) => {
    expect(recurrenceLabel(record)).toBe(label);
  });

  it('upcoming within 8 hours keeps to today', () => {
    const runs = [
      schedule({ id: 'late', startTime: '23:30' }),
      schedule({ id: 'night', startTime: '01:00' }),
      schedule({ id: 'now', startTime: '20:00' }),
      schedule({ id: 'past', startTime: '19:59' }),
    ];
    expect(upcomingRunsInTimeframe(runs, at(2026, 12, 18, 20, 0, 45), 8).map((r) => r.id)).toEqual(['late', 'now']);
  });
});
}

export function saveRuleCases() {
describe('save rule', () => {
  const draft = (over: Partial<ScheduleDraft>): ScheduleDraft => ({
    title: 'Backup',
    macroIds: ['m1'],
    startTime: '09:00',
    recurrence: 'none',
    date: '2026-12-18',
    enabled: true,
    ...over,
  });
  it.each([
    ['complete', draft({}), true],
    ['title of spaces', draft({ title: '   ' }), false],
    ['no macro', draft({ macroIds: [] }), false],
    ['time not HH:MM', draft({ startTime: '9:00' }), false],
    ['a year, not a time', draft({ startTime: '2028' }), false],
    ['an hour past the day', draft({ startTime: '25:00' }), false],
    ['a minute past the hour', draft({ startTime: '12:60' }), false],
    ['the last minute of the day', draft({ startTime: '23:59' }), true],
    ['one-off without date', draft({ date: '' }), false],
    ['daily without date', draft({ recurrence: 'daily', date: '' }), true],
  ])('%s', (_name, value, allowed) => {
    expect(canSaveDraft(value)).toBe(allowed);
  });

  const stored = schedule({ id: 'kept', createdAt: '2026-01-01T08:00:00.000Z', date: '2026-12-18', recurrence: 'none' });
  const now = new Date('2026-12-18T10:00:00.123Z');
  it.each([
    ['new', draft({ title: ' Backup ' }), { id: 'new-id', title: ' Backup ', createdAt: now.toISOString(), date: '2026-12-18' }],
    ['edit keeps createdAt', draft({ id: 'kept' }), { id: 'kept', createdAt: '2026-01-01T08:00:00.000Z', date: '2026-12-18' }],
    ['edit of a lost record', draft({ id: 'gone' }), { id: 'gone', createdAt: now.toISOString() }],
  ])('record: %s', (_name, value, expected) => {
    expect(recordFromDraft(value, [stored], now, () => 'new-id')).toMatchObject({ ...expected, updatedAt: now.toISOString() });
  });

  it('a repeating schedule is saved without a date', () => {
    const record = recordFromDraft(draft({ id: 'kept', recurrence: 'daily' }), [stored], now, () => 'new-id');
    expect(record.recurrence).toBe('daily');
    expect('date' in record).toBe(false);
  });

  it('an answer replaces its entry in place or is appended', () => {
    const a = schedule({ id: 'a' });
    const b = schedule({ id: 'b' });
    expect(withSaved([a, b], { ...a, title: 'New' }).map((r) => [r.id, r.title])).toEqual([
      ['a', 'New'],
      ['b', 'Morning'],
    ]);
    expect(withSaved([a], b).map((r) => r.id)).toEqual(['a', 'b']);
  });

  it.each([
    [['a', 'b', 'c'], 'c', 'a', ['c', 'a', 'b']],
    [['a', 'b', 'c'], 'a', 'c', ['b', 'c', 'a']],
    [['a', 'b'], 'a', 'x', ['a', 'b']],
  ])('drag %j %s onto %s', (ids, dragged, target, expected) => {
    expect(moveSelected(ids, dragged, target)).toEqual(expected);
  });

  it('a scheduled run plays its own runnable macros in order, skipping lost, empty and inactive ones', () => {
    const macros = [
      { id: 'm1', active: true, rawEvents: [{}] },
      { id: 'm2', active: true, rawEvents: [] },
      { id: 'm3', active: true, rawEvents: [{}] },
      { id: 'm4', active: false, rawEvents: [{}] },
    ];
    expect(scheduledSequence(['m3', 'gone', 'm4', 'm2', 'm1'], macros).map((m) => m.id)).toEqual(['m3', 'm1']);
    expect(existingMacroIds(['m3', 'gone', 'm4'], macros)).toEqual(['m3', 'm4']);
  });
});
}
