import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { runSplashSequence, type SplashEnvironment } from './splash_sequence';

type Entry = [at: number, what: string];

// Records every effect of the sequence with the virtual time at which it happened.
function recordingEnvironment(failures: Record<string, unknown[]> = {}) {
  const timeline: Entry[] = [];
  const errors: string[] = [];
  const logged: string[] = [];
  const start = Date.now();
  const environment: SplashEnvironment = {
    setProgress: (percent) => timeline.push([Date.now() - start, `progress ${percent}`]),
    setError: (text) => errors.push(text),
    invoke: async (command) => {
      timeline.push([Date.now() - start, command]);
      const queue = failures[command];
      if (queue && queue.length > 0) throw queue.shift();
      return null;
    },
    sleep: (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds)),
    logError: (message) => logged.push(message),
  };
  return { environment, timeline, errors, logged };
}

describe('runSplashSequence', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('passes eleven widths 80 ms apart, then shows the main window and closes the splash 300 ms later', async () => {
    const { environment, timeline, errors, logged } = recordingEnvironment();
    const done = runSplashSequence(environment);
    await vi.runAllTimersAsync();
    await done;

    const expected: Entry[] = [];
    for (let step = 0; step <= 10; step++) expected.push([step * 80, `progress ${step * 10}`]);
    expected.push([880, 'show_main_window'], [1180, 'close_splash_window']);
    expect(timeline).toEqual(expected);
    expect(errors).toEqual([]);
    expect(logged).toEqual([]);
  });

  it('with a clock, makes up for late timers at the next step instead of adding them up', async () => {
    const { environment, timeline } = recordingEnvironment();
    const lateBy = 30;
    const sleep = environment.sleep;
    const done = runSplashSequence({ ...environment, sleep: (ms) => sleep(ms + lateBy), now: () => Date.now() });
    await vi.runAllTimersAsync();
    await done;

    const expected: Entry[] = [[0, 'progress 0']];
    for (let step = 1; step <= 10; step++) expected.push([step * 80 + lateBy, `progress ${step * 10}`]);
    expected.push([880 + lateBy, 'show_main_window'], [880 + lateBy + 300 + lateBy, 'close_splash_window']);
    expect(timeline).toEqual(expected);
  });

  const failureCases: {
    name: string;
    failures: Record<string, unknown[]>;
    tail: Entry[];
    error: string;
    logged: string[];
  }[] = [
    {
      name: 'a failed show still closes the splash, at once and after a second show',
      failures: { show_main_window: ['Window not ready'] },
      tail: [
        [880, 'show_main_window'],
        [880, 'show_main_window'],
        [880, 'close_splash_window'],
      ],
      error: 'Failed to initialize',
      logged: ['Splash screen error'],
    },
    {
      name: 'a failed close keeps the message of an error object and retries both commands',
      failures: { close_splash_window: [new Error('close refused')] },
      tail: [
        [880, 'show_main_window'],
        [1180, 'close_splash_window'],
        [1180, 'show_main_window'],
        [1180, 'close_splash_window'],
      ],
      error: 'close refused',
      logged: ['Splash screen error'],
    },
    {
      name: 'a second failure is logged and leaves the splash up',
      failures: { show_main_window: ['first', 'second'] },
      tail: [
        [880, 'show_main_window'],
        [880, 'show_main_window'],
      ],
      error: 'Failed to initialize',
      logged: ['Splash screen error', 'Failed to recover from splash error'],
    },
  ];

  for (const testCase of failureCases) {
    it(testCase.name, async () => {
      const { environment, timeline, errors, logged } = recordingEnvironment(testCase.failures);
      const done = runSplashSequence(environment);
      await vi.runAllTimersAsync();
      await done;

      expect(timeline.slice(11)).toEqual(testCase.tail);
      expect(errors).toEqual([testCase.error]);
      expect(logged).toEqual(testCase.logged);
    });
  }
});
