import { describe, expect, it } from 'vitest';
import { backendLogArguments, createLogger, type LogLevel, type LogRecord } from './logger';

const NOW = new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6));

function capture(withConsole: boolean, backendFails = false) {
  const sent: LogRecord[] = [];
  const printed: { method: string; parts: unknown[] }[] = [];
  const out = Object.fromEntries(
    ['debug', 'info', 'warn', 'error'].map((method) => [method, (...parts: unknown[]) => printed.push({ method, parts })]),
  ) as unknown as Console;
  const sinks = () => ({
    console: withConsole ? out : undefined,
    backend: async (record: LogRecord) => {
      sent.push(record);
      if (backendFails) throw 'Command frontend_log not found';
    },
    now: () => NOW,
  });
  return { sent, printed, sinks };
}

describe('logger', () => {
  const levels: { level: LogLevel; consoleMethod: string; forwarded: boolean }[] = [
    { level: 'trace', consoleMethod: 'debug', forwarded: false },
    { level: 'debug', consoleMethod: 'debug', forwarded: false },
    { level: 'info', consoleMethod: 'info', forwarded: true },
    { level: 'warn', consoleMethod: 'warn', forwarded: true },
    { level: 'error', consoleMethod: 'error', forwarded: true },
  ];
  for (const { level, consoleMethod, forwarded } of levels) {
    it(`${level} prints through console.${consoleMethod} and ${forwarded ? 'is' : 'is not'} sent to the back end`, () => {
      const { sent, printed, sinks } = capture(true);
      createLogger('updater', sinks)[level]('Checking', { manual: true });
      expect(printed).toEqual([
        { method: consoleMethod, parts: [`[2026-01-02T03:04:05.006Z] [UPDATER] [${level.toUpperCase()}]`, 'Checking', { manual: true }] },
      ]);
      expect(sent.length).toBe(forwarded ? 1 : 0);
    });
  }

  it('sends the back end its record form, with null for what is missing', () => {
    const { sent, sinks } = capture(false);
    createLogger(null, sinks).warn('Failed');
    expect(backendLogArguments(sent[0])).toEqual({
      level: 'warn',
      message: 'Failed',
      namespace: null,
      timestamp: '2026-01-02T03:04:05.006Z',
      context: null,
    });
  });

  it('a failed send is written to the console and the call still returns', async () => {
    const { printed, sinks } = capture(true, true);
    createLogger('window', sinks).info('Shown');
    await Promise.resolve();
    await Promise.resolve();
    expect(printed.at(-1)).toEqual({ method: 'warn', parts: ['Failed to send log to backend:', 'Command frontend_log not found'] });
  });

  it('never throws, even when a sink does', () => {
    const logger = createLogger(null, () => {
      throw new Error('no sinks');
    });
    expect(() => logger.error('x')).not.toThrow();
  });
});
