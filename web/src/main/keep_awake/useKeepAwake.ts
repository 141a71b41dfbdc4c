// Keep-awake as the view sees it: the back end's status, kept current by its events, the elapsed time, and start
// and stop.
import { useEffect, useRef, useState } from 'preact/hooks';
import { listenAll, on, type Bridge } from '../../bridge';
import { elapsedSeconds, INACTIVE_STATUS, readKeepAwakeStatus, type KeepAwakeConfig, type KeepAwakeStatus } from './keep_awake_model';

export interface KeepAwakeServices {
  invoke: Bridge['invoke'];
  listen: Bridge['listen'];
  logError(message: string, error?: unknown): void;
  now(): number;
}

export function useKeepAwake(services: KeepAwakeServices) {
  const [status, setStatus] = useState<KeepAwakeStatus>(INACTIVE_STATUS);
  const [isLoading, setLoading] = useState(false);
  const [now, setNow] = useState(() => services.now());
  const latest = useRef(services);
  latest.current = services;

  useEffect(() => {
    let disposed = false;
    const listening = listenAll(
      latest.current.listen,
      [
        on<{ movements?: number }>('keep-awake-tick', ({ payload }) => {
          const movements = payload?.movements;
          if (typeof movements === 'number') setStatus((current) => ({ ...current, movementsCount: movements }));
        }),
        on('keep-awake-stopped', () => setStatus(INACTIVE_STATUS)),
      ],
      (error) => latest.current.logError('Failed to register keep-awake listeners', error),
    );
    void listening.ready.then(async () => {
      if (disposed) return;
      try {
        const answer = await latest.current.invoke('get_keep_awake_status');
        if (!disposed) setStatus(readKeepAwakeStatus(answer));
      } catch (error) {
        latest.current.logError('Failed to fetch keep-awake status', error);
      }
    });
    return () => {
      disposed = true;
      listening.stop();
    };
  }, []);

  const counting = status.active && status.startedAt !== null;
  useEffect(() => {
    if (!counting) return;
    setNow(latest.current.now());
    const timer = setInterval(() => setNow(latest.current.now()), 1000);
    return () => clearInterval(timer);
  }, [counting, status.startedAt]);

  async function start(config: KeepAwakeConfig): Promise<void> {
    setLoading(true);
    try {
      await latest.current.invoke('start_keep_awake', { config });
      setStatus(readKeepAwakeStatus(await latest.current.invoke('get_keep_awake_status')));
    } catch (error) {
      latest.current.logError('Failed to start keep-awake', error);
      throw error;
    } finally {
      setLoading(false);
    }
  }

  async function stop(): Promise<void> {
    setLoading(true);
    try {
      await latest.current.invoke('stop_keep_awake');
      setStatus(INACTIVE_STATUS);
    } catch (error) {
      latest.current.logError('Failed to stop keep-awake', error);
      throw error;
    } finally {
      setLoading(false);
    }
  }

  return {
    status,
    isActive: status.active,
    isLoading,
    elapsedSeconds: elapsedSeconds(status, now),
    start,
    stop,
  };
}
