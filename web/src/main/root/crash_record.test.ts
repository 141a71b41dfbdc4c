import { describe, expect, it } from 'vitest';
import { buildCrashRecord } from './crash_record';

const NOW = new Date(Date.UTC(2026, 11, 14, 18, 0, 0, 123));

describe('buildCrashRecord', () => {
  const withStack = new Error('Cannot read properties of undefined');
  withStack.stack = 'Error: Cannot read properties of undefined\n    at MacroCard';
  const withoutStack = new Error('no stack here');
  withoutStack.stack = undefined;

  const cases: {
    name: string;
    error: unknown;
    componentStack?: string;
    crashInfo: Record<string, string>;
  }[] = [
    {
      name: 'an error with stack and component chain keeps all three',
      error: withStack,
      componentStack: '\n    in MacroCard\n    in MacrosView',
      crashInfo: {
        error: 'Cannot read properties of undefined',
        stack: 'Error: Cannot read properties of undefined\n    at MacroCard',
        componentStack: '\n    in MacroCard\n    in MacrosView',
      },
    },
    {
      name: 'an error without a stack says so, and no chain leaves the member out',
      error: withoutStack,
      crashInfo: { error: 'no stack here', stack: 'No stack trace available' },
    },
    {
      name: 'a thrown text is its own message',
      error: 'Command load_app_state failed',
      crashInfo: { error: 'Command load_app_state failed', stack: 'No stack trace available' },
    },
  ];

  for (const testCase of cases) {
    it(testCase.name, () => {
      const { filename, data } = buildCrashRecord({
        now: NOW,
        url: 'app://localhost/index.html',
        userAgent: 'WebKitGTK test',
        error: testCase.error,
        componentStack: testCase.componentStack,
      });
      expect(filename).toBe(`crash-${NOW.getTime()}`);
      expect(data.crashInfo).toEqual(testCase.crashInfo);
      // Member order is part of the stored form.
      expect(Object.keys(data)).toEqual(['timestamp', 'state', 'crashInfo', 'userAgent', 'url']);
      expect(data.timestamp).toBe(NOW.getTime());
      expect(data.state).toEqual({
        url: 'app://localhost/index.html',
        userAgent: 'WebKitGTK test',
        timestamp: '2026-12-14T18:00:00.123Z',
      });
      expect([data.userAgent, data.url]).toEqual(['WebKitGTK test', 'app://localhost/index.html']);
    });
  }
});
