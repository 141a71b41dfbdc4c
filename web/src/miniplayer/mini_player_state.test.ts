import { describe, expect, it } from 'vitest';
import {
  INITIAL_MINI_PLAYER_STATE,
  nextAnnouncement,
  playButton,
  reduceMiniPlayer,
  stripView,
  withRunStatus,
  type MiniPlayerEvent,
  type MiniPlayerState,
  type StripAnnouncement,
} from './mini_player_state';

function play(script: [MiniPlayerEvent, unknown?][], start = INITIAL_MINI_PLAYER_STATE): MiniPlayerState {
  return script.reduce((state, [event, payload]) => reduceMiniPlayer(state, event, payload ?? {}), start);
}

const started: [MiniPlayerEvent, unknown][] = [
  ['run-countdown-tick', { seconds: 1 }],
  ['run-started', { totalIterations: 3, runId: 'r' }],
];
const playing: [MiniPlayerEvent, unknown][] = [...started, ['run-macro-started', { macroId: 'a', macroName: 'Alpha' }]];

describe('mini player', () => {
  it.each([
    { name: 'fresh', script: [], strip: { kind: 'idle', dot: 'idle', label: 'Ready' } },
    { name: 'counting down', script: [['run-countdown-tick', { seconds: 3 }]], strip: { kind: 'countdown', label: 'Starting in 3s' } },
    { name: 'playing', script: playing, strip: { kind: 'macro', dot: 'running', label: 'Playing: Alpha', progress: '1 of 3' } },
    { name: 'paused while playing', script: [...playing, ['run-paused']], strip: { dot: 'paused', label: 'Paused: Alpha', progress: '1 of 3' } },
    {
      name: 'in the interval',
      script: [
        ...playing,
        ['run-macro-finished'],
        ['run-progress', { completed: 1, total: 3, progress: 0.33 }],
        ['run-next-macro-tick', { macroId: 'b', macroName: 'Beta', seconds: 75 }],
      ],
      strip: { kind: 'interval', dot: 'interval', nextName: 'Beta', time: '01:15', progress: '1 of 3' },
    },
    {
      name: 'a zero tick ends the interval display',
      script: [...playing, ['run-macro-finished'], ['run-next-macro-tick', { macroId: 'b', macroName: 'Beta', seconds: 0 }]],
      strip: { kind: 'idle', label: 'Ready' },
    },
    { name: 'paused between macros', script: [...started, ['run-paused']], strip: { label: 'Paused: Macro', progress: '0 of 3' } },
    { name: 'completed', script: [...playing, ['run-macro-finished'], ['run-completed']], strip: { kind: 'idle', label: 'Completed' } },
    { name: 'stopped', script: [...playing, ['run-stopped']], strip: { kind: 'idle', label: 'Ready' } },
    { name: 'error', script: [...playing, ['run-error', { message: 'boom' }]], strip: { kind: 'idle', label: 'Ready' } },
  ] as { name: string; script: [MiniPlayerEvent, unknown?][]; strip: object }[])('$name', ({ script, strip }) => {
    expect(stripView(play(script))).toMatchObject(strip);
  });

  it('leaves the progress out while the run has no entries', () => {
    expect(stripView({ ...INITIAL_MINI_PLAYER_STATE, runState: 'paused' })).toMatchObject({ progress: null });
  });

  it.each([
    { seconds: 12.7, next: 12 },
    { seconds: -3, next: null },
    { seconds: 'x', next: null },
  ])('a next-macro tick of $seconds s keeps $next', ({ seconds, next }) => {
    const state = play([['run-next-macro-tick', { macroId: 'b', macroName: 'Beta', seconds }]]);
    expect(state.nextMacro?.seconds ?? null).toBe(next);
  });

  it('takes the start-up status but keeps the next macro', () => {
    const before = play([['run-next-macro-tick', { macroId: 'b', macroName: 'Beta', seconds: 9 }]]);
    const after = withRunStatus(before, { status: 'paused', iterations_completed: 2, total_iterations: 4, countdown_remaining: null, active_macro: { id: 'a', name: 'Alpha' } });
    expect(after).toMatchObject({ runState: 'paused', iterationsCompleted: 2, totalIterations: 4, activeMacro: { id: 'a', name: 'Alpha' } });
    expect(after.nextMacro).toEqual({ id: 'b', name: 'Beta', seconds: 9 });
  });

  it('announces each change of state once, not each second of a countdown or an interval', () => {
    const beta = { macroId: 'b', macroName: 'Beta' };
    const script: [MiniPlayerEvent, unknown?][] = [
      ['run-countdown-tick', { seconds: 3 }],
      ['run-countdown-tick', { seconds: 2 }],
      ['run-countdown-tick', { seconds: 1 }],
      ['run-started', { totalIterations: 2 }],
      ['run-macro-started', { macroId: 'a', macroName: 'Alpha' }],
      ['run-macro-finished'],
      ['run-progress', { completed: 1, total: 2, progress: 0.5 }],
      ...[75, 74, 73, 60, 59, 31, 30, 29, 10, 9, 1].map((seconds): [MiniPlayerEvent, unknown] => ['run-next-macro-tick', { ...beta, seconds }]),
      ['run-macro-started', beta],
      ['run-paused'],
      ['run-resumed'],
      ['run-macro-finished'],
      ['run-progress', { completed: 2, total: 2, progress: 1 }],
      ['run-completed'],
    ];
    const spoken: [string, string | null][] = [];
    let state = INITIAL_MINI_PLAYER_STATE;
    let announcement: StripAnnouncement | null = null;
    for (const [event, payload] of [[null, null] as const, ...script]) {
      if (event) state = reduceMiniPlayer(state, event, payload ?? {});
      const next = nextAnnouncement(announcement, stripView(state), state.nextMacro?.seconds ?? 0);
      if (next !== announcement) spoken.push([next.label, next.progress]);
      announcement = next;
    }
    // No passing Ready between the macros, and the wait spoken when it begins and when its last seconds begin.
    expect(spoken).toEqual([
      ['Ready', null],
      ['Starting in 3s', null],
      ['Playing: Alpha', '1 of 2'],
      ['Interval, next: Beta in about 1 minute', '1 of 2'],
      ['Interval, next: Beta in under 10 seconds', '1 of 2'],
      ['Playing: Beta', '2 of 2'],
      ['Paused: Beta', '2 of 2'],
      ['Playing: Beta', '2 of 2'],
      ['Completed', null],
    ]);
  });

  it.each<{ name: string; script: [MiniPlayerEvent, unknown][]; label: string }>([
    { name: 'a recording', script: [['recording_started', { success: true }]], label: 'Recording' },
    { name: 'a refused recording start', script: [['recording_started', { success: false }]], label: 'Ready' },
    { name: 'a recording stopped', script: [['recording_started', { success: true }], ['recording_stopped', { success: true }]], label: 'Ready' },
    { name: 'a recording after a completed run', script: [['run-completed', {}], ['recording_started', { success: true }]], label: 'Recording' },
    { name: 'the end of a recording after a completed run', script: [['run-completed', {}], ['recording_started', { success: true }], ['recording_stopped', { success: true }]], label: 'Completed' },
    { name: "a Test's playback", script: [['playback_started', null]], label: 'Testing' },
    { name: 'a Test ended', script: [['playback_started', null], ['playback_finished', { played: 3, total: 18, cancelled: true }]], label: 'Ready' },
    { name: 'a Test after a completed run', script: [['run-completed', {}], ['playback_started', null]], label: 'Testing' },
    { name: 'the end of a Test after a completed run', script: [['run-completed', {}], ['playback_started', null], ['playback_finished', { played: 2, total: 2, cancelled: false }]], label: 'Completed' },
  ])('outside a run the strip tells $name', ({ script, label }) => {
    const state = script.reduce((folded, [event, payload]) => reduceMiniPlayer(folded, event, payload), INITIAL_MINI_PLAYER_STATE);
    expect(stripView(state)).toMatchObject({ kind: 'idle', label });
  });

  it.each([
    { wait: 600, spoken: ['in about 10 minutes', 'in under 10 seconds'] },
    { wait: 90, spoken: ['in about 2 minutes', 'in under 10 seconds'] },
    { wait: 45, spoken: ['in under a minute', 'in under 10 seconds'] },
    { wait: 8, spoken: ['in under 10 seconds'] },
  ])('a wait of $wait s ticking each second is spoken at its start and its last seconds only', ({ wait, spoken }) => {
    let state: MiniPlayerState = { ...INITIAL_MINI_PLAYER_STATE, runState: 'running', totalIterations: 2, iterationsCompleted: 1 };
    let announcement: StripAnnouncement | null = null;
    const said: string[] = [];
    for (let seconds = wait; seconds >= 1; seconds--) {
      state = reduceMiniPlayer(state, 'run-next-macro-tick', { macroId: 'b', macroName: 'Beta', seconds });
      const next = nextAnnouncement(announcement, stripView(state), seconds);
      if (next !== announcement) said.push(next.label);
      announcement = next;
    }
    expect(said).toEqual(spoken.map((words) => `Interval, next: Beta ${words}`));
  });

  it.each([
    { runState: 'running', pending: false, button: { command: 'pause_run', title: 'Pause', disabled: false } },
    { runState: 'paused', pending: false, button: { command: 'resume_run', title: 'Play', disabled: false } },
    { runState: 'countdown', pending: false, button: { command: 'resume_run', title: 'Play', disabled: false } },
    { runState: 'paused', pending: true, button: { disabled: true } },
    { runState: 'idle', pending: false, button: { disabled: true } },
    { runState: 'completed', pending: false, button: { disabled: true } },
  ] as const)('the button while $runState (pending $pending)', ({ runState, pending, button }) => {
    expect(playButton({ ...INITIAL_MINI_PLAYER_STATE, runState }, pending)).toMatchObject(button);
  });
});
