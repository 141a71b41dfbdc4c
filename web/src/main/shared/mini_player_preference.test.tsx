// @vitest-environment happy-dom
// The mini player's switch saves through the page's one preferences save: the whole record on the defaults, the
// success toast, one retry; and it reads the one cached copy that every other reader shares.
import { QueryClientProvider } from '@tanstack/preact-query';
import { act, cleanup, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, listen } from '../../bridge';
import { PREFERENCE_DEFAULTS } from './preferences_model';
import { usePreferences } from './preferences_queries';
import { createQueryClient } from '../services/query_client';
import { toastQueue } from '../services/toasts';
import { installScriptedBridge } from '../test_support/scripted_bridge';
import { useMiniPlayerPreference } from './RunContext';

let toggle: (on: boolean) => void = () => {};
function Probe() {
  const miniPlayer = useMiniPlayerPreference(true, { invoke, listen, logError: () => {} });
  usePreferences();
  toggle = miniPlayer.handleToggleMiniPlayer;
  return <span data-testid="flag">{String(miniPlayer.showMiniPlayer)}</span>;
}

describe('the mini player preference', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    delete (globalThis as Record<string, unknown>).webkit;
  });

  it.each([
    { outcome: 'saved at once', failures: 0, saves: 1, toasts: ['Preferences saved'] },
    { outcome: 'saved on the retry a second later', failures: 1, saves: 2, toasts: ['Preferences saved'] },
    { outcome: 'refused twice', failures: 2, saves: 2, toasts: ['Failed to save preferences'] },
  ])('turning the switch off is $outcome, as the whole record on the defaults', async ({ failures, saves: count, toasts }) => {
    vi.useFakeTimers();
    let failing = failures;
    const bridge = installScriptedBridge({
      'plugin:event|listen': () => 1,
      'plugin:event|unlisten': () => null,
      show_mini_player: () => null,
      hide_mini_player: () => null,
      // A preferences file from an older version: keys missing.
      load_preferences: () => ({ theme: 'dark', showMiniPlayer: true }),
      save_preferences: () => {
        if (failing-- > 0) throw 'disk full';
        return null;
      },
    });
    const before = toastQueue.current().length;
    const view = render(
      <QueryClientProvider client={createQueryClient()}>
        <Probe />
      </QueryClientProvider>,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
    await act(async () => toggle(false));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1500);
    });
    expect(view.getByTestId('flag').textContent).toBe('false');
    expect(bridge.names().filter((name) => name === 'load_preferences')).toHaveLength(1);
    const saves = bridge.calls.filter((call) => call.cmd === 'save_preferences');
    expect(saves).toHaveLength(count);
    expect(saves[count - 1].args.preferences).toEqual({ ...PREFERENCE_DEFAULTS, theme: 'dark', showMiniPlayer: false });
    expect(toastQueue.current().slice(before).map((toast) => toast.title)).toEqual(toasts);
    expect(bridge.names()).toContain('hide_mini_player');
  });
});
