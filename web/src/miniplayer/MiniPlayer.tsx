// The mini player's strip: follows the run by itself through the run events and the status read at start-up,
// pauses and resumes, brings the main window forward, moves its window and switches itself off.
import { GripVertical, Pause, Play, X } from 'lucide-preact';
import { useEffect, useReducer, useRef, useState } from 'preact/hooks';
import { listenAll, on, type Bridge } from '../bridge';
import type { RunStatus } from '../main/shared/run_state';
import {
  INITIAL_MINI_PLAYER_STATE,
  MINI_PLAYER_EVENTS,
  nextAnnouncement,
  playButton,
  reduceMiniPlayer,
  stripView,
  withRunStatus,
  type MiniPlayerEvent,
  type MiniPlayerState,
  type StripAnnouncement,
} from './mini_player_state';

export type MiniPlayerBridge = Pick<Bridge, 'invoke' | 'listen'>;

type Action = { kind: 'event'; event: MiniPlayerEvent; payload: unknown } | { kind: 'status'; status: RunStatus };

function reduce(state: MiniPlayerState, action: Action): MiniPlayerState {
  return action.kind === 'event' ? reduceMiniPlayer(state, action.event, action.payload) : withRunStatus(state, action.status);
}

export function MiniPlayer({ bridge }: { bridge: MiniPlayerBridge }) {
  const [state, dispatch] = useReducer(reduce, INITIAL_MINI_PLAYER_STATE);
  const [pending, setPending] = useState<'pause' | 'resume' | null>(null);

  useEffect(() => {
    let disposed = false;
    const listening = listenAll(
      bridge.listen,
      MINI_PLAYER_EVENTS.map((event) => on(event, ({ payload }) => dispatch({ kind: 'event', event, payload }))),
      (error) => console.error('Failed to register mini player listeners', error),
    );
    void listening.ready.then(async () => {
      if (disposed) return;
      try {
        const status = await bridge.invoke<RunStatus>('get_run_status');
        if (!disposed && status) dispatch({ kind: 'status', status });
      } catch {
        // The events bring the state soon enough.
      }
    });
    return () => {
      disposed = true;
      listening.stop();
    };
  }, [bridge]);

  const button = playButton(state, pending !== null);
  const strip = stripView(state);
  const announced = useRef<StripAnnouncement | null>(null);
  const announcement = (announced.current = nextAnnouncement(announced.current, strip, state.nextMacro?.seconds ?? 0));

  async function togglePlay(event: MouseEvent) {
    event.stopPropagation();
    if (pending !== null || button.disabled) return;
    const pausing = button.command === 'pause_run';
    setPending(pausing ? 'pause' : 'resume');
    try {
      await bridge.invoke(button.command);
    } catch (error) {
      console.error(pausing ? 'Failed to pause run' : 'Failed to resume run', error);
    } finally {
      setPending(null);
    }
  }

  function close(event: MouseEvent) {
    event.stopPropagation();
    bridge.invoke('toggle_mini_player_off').catch((error) => console.error('Failed to close mini player', error));
  }

  function startDrag(event: MouseEvent) {
    if (event.button !== 0) return;
    event.preventDefault();
    bridge.invoke('plugin:window|start_dragging').catch((error) => console.error('Failed to move mini player', error));
  }

  function showMainWindow(event: MouseEvent) {
    const target = event.target as Element | null;
    if (target?.closest('button, .mini-player__grip')) return;
    bridge.invoke('show_main_window').catch((error) => console.error('Failed to show main window', error));
  }

  return (
    <div class="mini-player" onClick={showMainWindow} data-run-state={state.runState}>
      <div class="mini-player__grip" onMouseDown={startDrag} aria-hidden="true">
        <GripVertical size={14} />
      </div>
      <button
        type="button"
        class="mini-player__play"
        title={button.title}
        aria-label={button.title}
        disabled={button.disabled}
        onClick={togglePlay}
      >
        {button.command === 'pause_run' ? <Pause size={14} /> : <Play size={14} />}
      </button>
      <span class={`mini-player__dot mini-player__dot--${strip.dot}`} data-dot={strip.dot} aria-hidden="true" />
      <div class="mini-player__status">
        {strip.kind === 'interval' ? (
          <>
            <span class="mini-player__interval">Interval</span>
            <span class="mini-player__next-label">Next:</span>
            <span class="mini-player__next-name" title={strip.nextName}>
              {strip.nextName}
            </span>
            <span class="mini-player__time">{strip.time}</span>
            {strip.progress && <span class="mini-player__progress">{strip.progress}</span>}
          </>
        ) : (
          <>
            <span class="mini-player__label">{strip.label}</span>
            {strip.kind === 'macro' && strip.progress && <span class="mini-player__progress">{strip.progress}</span>}
          </>
        )}
      </div>
      {/* The run's state for assistive technology: read when it changes, not at each tick of the seconds above. */}
      <div class="mini-player__announcement visually-hidden" role="status" aria-live="polite" aria-atomic="true">
        <div>{announcement.label}</div>
        {announcement.progress ? <div>{announcement.progress}</div> : null}
      </div>
      <button type="button" class="mini-player__close" title="Close mini player" aria-label="Close mini player" onClick={close}>
        <X size={14} />
      </button>
    </div>
  );
}
