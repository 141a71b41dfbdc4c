import { describe, expect, it } from 'vitest';
import {
  applyStatusAnswer,
  applyStopReread,
  initialRunControlState,
  mayBegin,
  scheduledStartDue,
  scheduleRun,
  stepRunEvent,
  withNotificationsSetting,
  type PendingAction,
  type RunControlState,
  type RunEffect,
  type RunEventName,
} from './run_state';
import { NONE_NOT_PLAYED } from './not_played';

const NOW = 1_700_000_000_000;
type Script = [RunEventName, unknown?][];

function play(script: Script, notificationsEnabled = true, start = initialRunControlState(NOW)) {
  let state: RunControlState = start;
  const effects: RunEffect[] = [];
  for (const [name, payload] of script) {
    const step = stepRunEvent(state, name, payload ?? {}, { now: NOW + 5000, notificationsEnabled });
    state = step.state;
    effects.push(...step.effects);
  }
  return { state, effects };
}

const notices = (effects: RunEffect[]) =>
  effects.flatMap((effect) => (effect.kind === 'notice' ? [`${effect.type}:${effect.title}|${effect.body}`] : []));
const history = (effects: RunEffect[]) => effects.filter((effect) => effect.kind !== 'notice');
const tick = (seconds: number, macroId = 'b', macroName = 'Beta'): [RunEventName, unknown] => [
  'run-next-macro-tick',
  { macroId, macroName, seconds },
];

describe('run events', () => {
  it('follows a whole run with a countdown, an interval and completion', () => {
    const { state, effects } = play([
      ['run-countdown-tick', { seconds: 3 }],
      ['run-countdown-tick', { seconds: 2 }],
      ['run-countdown-tick', { seconds: 1 }],
      ['run-started', { totalIterations: 2, runId: 'run-1' }],
      ['run-macro-started', { macroId: 'a', macroName: 'Alpha', index: 0, total: 2 }],
      ['run-macro-finished', { macroId: 'a', macroName: 'Alpha' }],
      ['run-progress', { completed: 1, total: 2, progress: 0.5 }],
      tick(1),
      tick(0),
      ['run-macro-started', { macroId: 'b', macroName: 'Beta', index: 1, total: 2 }],
      ['run-macro-finished', { macroId: 'b', macroName: 'Beta' }],
      ['run-progress', { completed: 2, total: 2, progress: 1 }],
      ['run-completed', {}],
    ]);
    expect(state).toMatchObject({
      runState: 'completed',
      runIterationsCompleted: 2,
      runSequenceTotal: 2,
      activeRunMacro: null,
      macroCountdown: null,
      countdownRemaining: null,
      lastRunTimestamp: NOW + 5000,
      historyRunId: null,
    });
    expect(history(effects)).toEqual([
      { kind: 'create-entry', id: 'run-1', macroCount: 2 },
      { kind: 'complete-entry', id: 'run-1', status: 'completed', errorMessage: null, notPlayed: NONE_NOT_PLAYED },
    ]);
    expect(notices(effects)).toEqual([
      'info:Run started|Automation is now running.',
      'info:Macro countdown|Beta in 1s',
      'info:Macro starting now|Beta is executing',
      'success:Run complete|Automation finished successfully.',
    ]);
  });

  it.each([
    {
      name: 'a stop during playback',
      last: ['run-stopped', {}] as [RunEventName, unknown],
      status: 'stopped',
      message: null,
      notice: 'warning:Run stopped|Automation was cancelled.',
    },
    {
      name: 'a playback error',
      last: ['run-error', { message: 'Playback already in progress' }] as [RunEventName, unknown],
      status: 'error',
      message: 'Playback already in progress',
      notice: 'error:Run Error|Playback already in progress',
    },
  ])('$name returns to idle and completes the entry', ({ last, status, message, notice }) => {
    const { state, effects } = play([
      ['run-started', { totalIterations: 3, runId: 'r' }],
      ['run-macro-started', { macroId: 'a', macroName: 'Alpha' }],
      ['run-progress', { completed: 1, total: 3 }],
      last,
    ]);
    expect(state).toMatchObject({ runState: 'idle', runIterationsCompleted: 0, activeRunMacro: null, countdownRemaining: null });
    expect(history(effects).at(-1)).toEqual({ kind: 'complete-entry', id: 'r', status, errorMessage: message, notPlayed: NONE_NOT_PLAYED });
    expect(notices(effects).at(-1)).toBe(notice);
  });

  it('a run without a run id opens no entry but still completes (to mark the history stale)', () => {
    const { effects } = play([
      ['run-started', { totalIterations: 1, runId: null }],
      ['run-completed', {}],
    ]);
    expect(history(effects)).toEqual([
      { kind: 'complete-entry', id: null, status: 'completed', errorMessage: null, notPlayed: NONE_NOT_PLAYED },
    ]);
  });

  // A quit stops whatever the back end's run manager holds, a completed run too: the page tells only of a run
  // that was under way.
  it.each<{ name: string; before: [RunEventName, unknown?][]; told: string[] }>([
    { name: 'no run since the page loaded', before: [], told: [] },
    { name: 'a run that completed', before: [['run-started', { totalIterations: 1, runId: 'r' }], ['run-completed']], told: [] },
    { name: 'a run that was stopped already', before: [['run-started', { totalIterations: 1, runId: 'r' }], ['run-stopped']], told: [] },
    { name: 'a run in its countdown', before: [['run-countdown-tick', { seconds: 2 }]], told: ['warning:Run stopped|Automation was cancelled.'] },
    { name: 'a paused run', before: [['run-started', { totalIterations: 1, runId: 'r' }], ['run-paused']], told: ['warning:Run stopped|Automation was cancelled.'] },
  ])('a stop after $name', ({ before, told }) => {
    const earlier = play(before);
    const { state, effects } = play([['run-stopped', {}]], true, earlier.state);
    expect(notices(effects)).toEqual(told);
    expect(history(effects)).toHaveLength(told.length);
    expect(state.runState).toBe('idle');
  });

  it('keeps every notice but the error one quiet while notifications are off', () => {
    const { effects } = play(
      [
        ['run-started', { totalIterations: 2, runId: 'r' }],
        ['run-paused'],
        ['run-resumed'],
        tick(10),
        tick(5),
        ['run-error', { message: 'boom' }],
      ],
      false,
    );
    expect(notices(effects)).toEqual(['error:Run Error|boom']);
    expect(history(effects)).toHaveLength(2);
  });

  it.each([
    { seconds: 12.7, expected: 12 },
    { seconds: -3, expected: 0 },
    { seconds: 'soon', expected: 0 },
    { seconds: Number.POSITIVE_INFINITY, expected: 0 },
  ])('a next-macro tick of $seconds counts $expected s', ({ seconds, expected }) => {
    expect(play([tick(seconds as number)]).state.macroCountdown).toEqual({ id: 'b', name: 'Beta', seconds: expected });
  });

  it('announces each countdown second once per countdown, also when ticks repeat a second', () => {
    const script: Script = [12, 11, 10, 10, 9.5, 9, 8, 7, 6, 5, 5, 4, 3, 2, 1, 0.4, 0].map((seconds) => tick(seconds));
    script.push(['run-macro-started', { macroId: 'b', macroName: 'Beta' }], tick(3), tick(3.9), tick(2));
    expect(notices(play(script).effects)).toEqual([
      'info:Macro countdown|Beta in 10s',
      'info:Macro countdown|Beta in 5s',
      'info:Macro countdown|Beta in 3s',
      'info:Macro countdown|Beta in 2s',
      'info:Macro countdown|Beta in 1s',
      'info:Macro starting now|Beta is executing',
      'info:Macro countdown|Beta in 3s',
      'info:Macro countdown|Beta in 2s',
    ]);
  });

  it('starts the countdown memory afresh for another macro and after the setting was off', () => {
    const first = play([tick(5, 'a', 'Alpha'), tick(5, 'b', 'Beta')]);
    expect(notices(first.effects)).toEqual(['info:Macro countdown|Alpha in 5s', 'info:Macro countdown|Beta in 5s']);
    const quiet = withNotificationsSetting(first.state, false);
    expect(notices(play([tick(5, 'b', 'Beta')], true, quiet).effects)).toEqual(['info:Macro countdown|Beta in 5s']);
  });
});

describe('command answers', () => {
  const running = { status: 'running', iterations_completed: 2, total_iterations: 5, countdown_remaining: null, active_macro: { id: 'a', name: 'Alpha' } } as const;

  it('takes a start answer, filling absent members', () => {
    const start = initialRunControlState(NOW);
    expect(applyStatusAnswer(start, 'start', { status: 'countdown', countdown_remaining: 3 }, 4)).toMatchObject({
      runState: 'countdown',
      countdownRemaining: 3,
      runIterationsCompleted: 0,
      runSequenceTotal: 4,
      activeRunMacro: null,
    });
    expect(applyStatusAnswer(start, 'start', running, 4)).toMatchObject({ runState: 'running', runSequenceTotal: 5, runIterationsCompleted: 2 });
  });

  it('a stop answer clears the interval countdown; a re-read after a failed stop keeps the total', () => {
    const during = play([['run-started', { totalIterations: 5, runId: 'r' }], tick(40)]).state;
    expect(applyStatusAnswer(during, 'stop', { status: 'idle' })).toMatchObject({
      runState: 'idle',
      runIterationsCompleted: 0,
      runSequenceTotal: 0,
      macroCountdown: null,
    });
    expect(applyStopReread(during, running)).toMatchObject({ runState: 'running', runSequenceTotal: 5, activeRunMacro: { id: 'a', name: 'Alpha' } });
  });

  it('a resume answer that arrives after the run went on follows the answer, the later news', () => {
    const paused = play([['run-started', { totalIterations: 2 }], ['run-paused'], ['run-resumed']]).state;
    expect(applyStatusAnswer(paused, 'resume', { status: 'completed' }).runState).toBe('completed');
  });
});

describe('pending actions', () => {
  const pendings: (PendingAction | null)[] = [null, 'start-run', 'resume-run', 'pause-run', 'stop-run', 'record-start', 'test-macro'];
  it.each(pendings)('with %s pending', (pending) => {
    expect(mayBegin('start-run', pending)).toBe(pending === null);
    expect(mayBegin('pause-run', pending)).toBe(pending === null);
    expect(mayBegin('resume-run', pending)).toBe(pending === null);
    expect(mayBegin('stop-run', pending)).toBe(pending !== 'stop-run');
  });
});

describe('delayed start', () => {
  it('is due once its time is reached, and only while scheduled', () => {
    const scheduled = scheduleRun(initialRunControlState(NOW), NOW + 1000);
    expect(scheduledStartDue(scheduled, NOW + 999)).toBe(false);
    expect(scheduledStartDue(scheduled, NOW + 1000)).toBe(true);
    expect(scheduledStartDue({ ...scheduled, runState: 'idle' }, NOW + 5000)).toBe(false);
  });
});

describe('inputs that did not play in a run', () => {
  const alpha = { macroId: 'a', macroName: 'Alpha', fallback: "1 click did not play: 'Doc' not found", notPlayed: { clicks: 1 } };
  const beta = { macroId: 'b', macroName: 'Beta', fallback: "2 clicks did not play: 'View' not found", notPlayed: { clicks: 2 } };
  // A click into a closed window and the five keys typed after it: the keys are keys, not clicks.
  const tool = {
    macroId: 't',
    macroName: 'Tool',
    fallback: "1 click and 5 keys did not play: 'Tool' is not open, typing not played: its click did not play",
    notPlayed: { clicks: 1, drags: 0, keys: 5, scrolls: 0 },
  };
  const scrolled = { macroId: 's', macroName: 'Scroll', fallback: '1 drag and 2 scrolls did not play: x', notPlayed: { drags: 1, scrolls: 2 } };
  type Finished = typeof alpha | typeof tool | typeof scrolled;
  const counts = (partial: Partial<typeof NONE_NOT_PLAYED>) => ({ ...NONE_NOT_PLAYED, ...partial });
  const told = (payload: Finished) => `warning:${payload.macroName}: not every input played|${payload.fallback}`;
  it.each<{ name: string; enabled: boolean; events: [RunEventName, unknown?][]; expected: string[]; counted: typeof NONE_NOT_PLAYED }>([
    { name: 'told once per macro over every pass of a run', enabled: true, events: [['run-started', {}], ['run-macro-finished', alpha], ['run-macro-finished', beta], ['run-macro-finished', alpha], ['run-macro-finished', beta]], expected: [told(alpha), told(beta)], counted: counts({ clicks: 6 }) },
    { name: 'told again in the next run', enabled: true, events: [['run-started', {}], ['run-macro-finished', alpha], ['run-completed'], ['run-started', {}], ['run-macro-finished', alpha]], expected: [told(alpha), told(alpha)], counted: counts({ clicks: 1 }) },
    { name: 'counted but not told with Notifications off', enabled: false, events: [['run-started', {}], ['run-macro-finished', alpha], ['run-macro-finished', alpha]], expected: [], counted: counts({ clicks: 2 }) },
    { name: 'nothing for a macro whose inputs all played', enabled: true, events: [['run-started', {}], ['run-macro-finished', { macroId: 'a', macroName: 'Alpha' }], ['run-macro-finished', { macroId: 'a', fallback: '' }]], expected: [], counted: NONE_NOT_PLAYED },
    { name: 'the count outlives the end of the run', enabled: true, events: [['run-started', {}], ['run-macro-finished', beta], ['run-stopped']], expected: [told(beta)], counted: counts({ clicks: 2 }) },
    { name: 'each kind summed as itself', enabled: true, events: [['run-started', {}], ['run-macro-finished', tool], ['run-macro-finished', scrolled], ['run-macro-finished', alpha], ['run-macro-finished', tool]], expected: [told(tool), told(scrolled), told(alpha)], counted: { clicks: 3, drags: 1, keys: 10, scrolls: 2 } },
    { name: 'counts that are no counts count none', enabled: false, events: [['run-started', {}], ['run-macro-finished', { macroId: 'x', notPlayed: { clicks: -2, keys: '5' } }], ['run-macro-finished', { macroId: 'y', notPlayed: 3 }]], expected: [], counted: NONE_NOT_PLAYED },
  ])('$name', ({ enabled, events, expected, counted }) => {
    const { state, effects } = play(events, enabled);
    expect(notices(effects).filter((line) => line.includes('not every input'))).toEqual(expected);
    expect(state.notPlayed).toEqual(counted);
  });

  // The run's end says whether every input played, each kind as what it is, and its history entry keeps the
  // counts whatever the ending.
  it.each<{ name: string; finished: Finished[]; last: RunEventName; lastPayload?: unknown; notice: string; status: string; counted: typeof NONE_NOT_PLAYED }>([
    { name: 'a run whose inputs all played', finished: [], last: 'run-completed', notice: 'success:Run complete|Automation finished successfully.', status: 'completed', counted: NONE_NOT_PLAYED },
    { name: 'a run with one click that did not play', finished: [alpha], last: 'run-completed', notice: 'warning:Run complete|Automation finished; 1 click did not play.', status: 'completed', counted: counts({ clicks: 1 }) },
    { name: 'a run with clicks of two macros that did not play', finished: [alpha, beta, alpha], last: 'run-completed', notice: 'warning:Run complete|Automation finished; 4 clicks did not play.', status: 'completed', counted: counts({ clicks: 4 }) },
    { name: 'a run with a click into a closed window and the keys after it', finished: [tool], last: 'run-completed', notice: 'warning:Run complete|Automation finished; 1 click and 5 keys did not play.', status: 'completed', counted: counts({ clicks: 1, keys: 5 }) },
    { name: 'a run with every kind', finished: [tool, scrolled], last: 'run-completed', notice: 'warning:Run complete|Automation finished; 1 click, 1 drag, 5 keys and 2 scrolls did not play.', status: 'completed', counted: { clicks: 1, drags: 1, keys: 5, scrolls: 2 } },
    { name: 'a stopped run', finished: [beta, tool], last: 'run-stopped', notice: 'warning:Run stopped|Automation was cancelled; 3 clicks and 5 keys did not play.', status: 'stopped', counted: counts({ clicks: 3, keys: 5 }) },
    { name: 'a run stopped with nothing missed', finished: [], last: 'run-stopped', notice: 'warning:Run stopped|Automation was cancelled.', status: 'stopped', counted: NONE_NOT_PLAYED },
    { name: 'a run stopped in a macro whose click did not play', finished: [], last: 'run-stopped', lastPayload: { notPlayed: { clicks: 1 } }, notice: 'warning:Run stopped|Automation was cancelled; 1 click did not play.', status: 'stopped', counted: counts({ clicks: 1 }) },
    { name: 'a run stopped after a macro with misses, in one with more', finished: [beta], last: 'run-stopped', lastPayload: { notPlayed: { clicks: 1, keys: 2 } }, notice: 'warning:Run stopped|Automation was cancelled; 3 clicks and 2 keys did not play.', status: 'stopped', counted: counts({ clicks: 3, keys: 2 }) },
  ])('$name ends with its notice and its counts in the history', ({ finished, last, lastPayload = {}, notice, status, counted }) => {
    const { effects } = play([
      ['run-started', { totalIterations: 2, runId: 'r' }],
      ...finished.map((payload): [RunEventName, unknown] => ['run-macro-finished', payload]),
      [last, lastPayload],
    ]);
    expect(notices(effects).at(-1)).toBe(notice);
    expect(history(effects).at(-1)).toEqual({ kind: 'complete-entry', id: 'r', status, errorMessage: null, notPlayed: counted });
  });
});
