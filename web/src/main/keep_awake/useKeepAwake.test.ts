// @vitest-environment happy-dom
// The keep-awake listeners come and go together: a refused registration leaves none behind to act again beside
// those of the next mount.
import { act, cleanup, renderHook, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import type { Bridge } from '../../bridge';
import { scriptedBridge } from '../shared/scripted_bridge.test_support';
import { useKeepAwake } from './useKeepAwake';

afterEach(cleanup);

describe('useKeepAwake listeners', () => {
  it('withdraws the granted listener when the other is refused, and a new mount listens once', async () => {
    const { bridge, calls } = scriptedBridge({
      get_keep_awake_status: () => ({ active: true, startedAt: null, duration: null, movementsCount: 0, nextMovementSecs: null }),
    });
    let live = 0;
    let refuse = 'keep-awake-stopped';
    const listen: Bridge['listen'] = async (event, handler) => {
      if (event === refuse) throw 'listener refused';
      const unlisten = await bridge.listen(event, handler);
      live++;
      return async () => {
        live--;
        await unlisten();
      };
    };
    const errors: string[] = [];
    const services = { invoke: bridge.invoke, listen, logError: (message: string) => errors.push(message), now: () => 0 };

    const first = renderHook(() => useKeepAwake(services));
    await waitFor(() => expect(calls.length).toBe(1));
    expect([live, errors]).toEqual([0, ['Failed to register keep-awake listeners']]);
    first.unmount();

    refuse = '';
    const second = renderHook(() => useKeepAwake(services));
    await waitFor(() => expect(live).toBe(2));
    act(() => bridge.receive('keep-awake-tick', { movements: 4 }));
    expect(second.result.current.status.movementsCount).toBe(4);
    second.unmount();
    expect(live).toBe(0);
  });
});
