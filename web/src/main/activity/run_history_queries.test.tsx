// @vitest-environment happy-dom
// Clearing the run history follows the page-wide policy: one more try a second after a failure, and only the
// second failure reaches the user.
import { QueryClientProvider } from '@tanstack/preact-query';
import { act, cleanup, renderHook } from '@testing-library/preact';
import type { ComponentChildren } from 'preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createQueryClient } from '../services/query_client';
import { toastQueue } from '../services/toasts';
import { installScriptedBridge } from '../test_support/scripted_bridge';
import { useClearRunHistory } from './run_history_queries';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  for (const toast of toastQueue.current()) toastQueue.dismiss(toast.id);
});

describe('useClearRunHistory', () => {
  const cases = [
    { name: 'one failure is hidden by the retry a second later', answers: ['fail', 'ok'], status: 'success', toasts: [] },
    {
      name: 'a second failure shows the error toast',
      answers: ['fail', 'fail'],
      status: 'error',
      toasts: ['error:Failed to clear run history|The store is locked'],
    },
  ];
  for (const testCase of cases) {
    it(testCase.name, async () => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      const answers = [...testCase.answers];
      const bridge = installScriptedBridge({
        clear_run_history: () => {
          if (answers.shift() === 'fail') throw 'The store is locked';
          return null;
        },
      });
      const client = createQueryClient();
      const wrapper = ({ children }: { children?: ComponentChildren }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
      const { result } = renderHook(() => useClearRunHistory(), { wrapper });
      const clears = () => bridge.names().filter((name) => name === 'clear_run_history').length;

      await act(async () => {
        result.current.mutate();
        await vi.advanceTimersByTimeAsync(999);
      });
      expect(clears()).toBe(1);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1);
        await vi.advanceTimersByTimeAsync(10);
      });
      expect(clears()).toBe(2);
      expect(result.current.status).toBe(testCase.status);
      expect(toastQueue.current().map((toast) => `${toast.type}:${toast.title}|${toast.description}`)).toEqual(testCase.toasts);
      bridge.remove();
    });
  }
});
