// Keeps the mini-player window in step with the preference `showMiniPlayer`: shows or hides it once the page's
// state has loaded and whenever the flag changes, and turns the preference off when the strip closes itself.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Bridge } from '../../bridge';

export type Preferences = { showMiniPlayer?: unknown };

export interface MiniPlayerSyncInputs {
  isStateLoaded: boolean;
  preferences: Preferences | undefined;
  // Saves the preferences with `showMiniPlayer` set to the flag, through the page's one preferences save.
  saveShowMiniPlayer(flag: boolean): void;
  invoke: Bridge['invoke'];
  listen: Bridge['listen'];
  logError(message: string, error?: unknown): void;
}

export function useMiniPlayerSync(inputs: MiniPlayerSyncInputs) {
  const [showMiniPlayer, setShowMiniPlayer] = useState(true);
  const latest = useRef(inputs);
  latest.current = inputs;
  const { preferences, isStateLoaded } = inputs;

  const stored = preferences?.showMiniPlayer;
  useEffect(() => {
    if (typeof stored === 'boolean') setShowMiniPlayer(stored);
  }, [stored]);

  useEffect(() => {
    if (!isStateLoaded) return;
    const { invoke, logError } = latest.current;
    invoke(showMiniPlayer ? 'show_mini_player' : 'hide_mini_player').catch((error) =>
      logError('Failed to toggle mini player', error),
    );
  }, [isStateLoaded, showMiniPlayer]);

  const saveFlag = (flag: boolean) => {
    if (latest.current.preferences) latest.current.saveShowMiniPlayer(flag);
  };

  useEffect(() => {
    let disposed = false;
    let unlisten: (() => Promise<void>) | null = null;
    latest.current
      .listen('mini-player-toggled-off', () => {
        setShowMiniPlayer(false);
        saveFlag(false);
      })
      .then(
        (remove) => {
          if (disposed) void remove();
          else unlisten = remove;
        },
        (error) => latest.current.logError('Failed to listen for the mini player closing', error),
      );
    return () => {
      disposed = true;
      if (unlisten) void unlisten();
    };
  }, [preferences]);

  const handleToggleMiniPlayer = (flag: boolean) => {
    setShowMiniPlayer(flag);
    saveFlag(flag);
  };

  return { showMiniPlayer, handleToggleMiniPlayer };
}
