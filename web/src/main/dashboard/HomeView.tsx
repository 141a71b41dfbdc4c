// The home view: the progress ring with the run's buttons, the estimated finish, the planned sequence as dots,
// the run settings and the statistics. It holds no run logic: it reads the run state and calls the run actions.
import { Pause, Play, Square } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useState } from 'preact/hooks';
import { useDrawnCardFrame } from '../components/drawn_card_frame';
import { Switch } from '../components/Switch';
import { parseDurationText, type RunnableMacro } from '../shared/macro_seam';
import { NONE_NOT_PLAYED, type NotPlayedCounts } from '../shared/not_played';
import { isUnderWay, type MacroCountdown, type RunMacroRef, type RunPhase } from '../shared/run_state';
import {
  dotCount,
  estimatedFinish,
  followPhase,
  formatMinutesSeconds,
  initialRunClock,
  lastRunNotPlayedText,
  ringView,
  readTimeField,
  tickClock,
  type RunClock,
  type TimeFieldShape,
} from './dashboard_model';
import '../../styles/runs.css';
import { ProgressRing } from './ProgressRing';
import { SequenceDotGrid } from './SequenceDotGrid';
import { StatsCards } from './StatsCards';
import { useClockText } from './useClockText';

export interface HomeViewProps {
  runState: RunPhase;
  countdownRemaining: number | null;
  runIterationsCompleted: number;
  // The inputs of the last run that did not play, by kind.
  notPlayed?: NotPlayedCounts;
  activeRunMacro: RunMacroRef | null;
  macroCountdown: MacroCountdown | null;
  macroSequence: readonly RunnableMacro[];
  runDuration: string;
  interactionInterval: string;
  countdownSeconds: number;
  randomInteractions: boolean;
  notificationsEnabled: boolean;
  onRunDurationChange(text: string): void;
  onInteractionIntervalChange(text: string): void;
  onCountdownInput(text: string): void;
  onRandomInteractionsChange(on: boolean): void;
  onNotificationsChange(on: boolean): void;
  showMiniPlayer: boolean;
  onToggleMiniPlayer(on: boolean): void;
  busy: boolean;
  totalRuns: number;
  successRate: number;
  onStart(): void;
  onStop(): void;
  onPause(): void;
  onResume(): void;
  now?: () => number;
}

// Remaining run time kept by the view: it runs down only while the run is running, and only then does the view
// repaint every second; the clock times it shows follow the wall clock on their own (useClockText).
function useRunClock(runState: RunPhase, durationSecs: number, now: () => number): RunClock {
  const [clock, setClock] = useState(() => initialRunClock(durationSecs));
  useEffect(() => {
    setClock((current) => followPhase(current, runState, durationSecs, now()));
  }, [runState, durationSecs]);
  useEffect(() => {
    if (runState !== 'running') return;
    const timer = setInterval(() => setClock((current) => tickClock(current, runState, now())), 1000);
    return () => clearInterval(timer);
  }, [runState]);
  return clock;
}

function FinishTime(props: { runState: RunPhase; remaining: number; durationSecs: number; now: () => number }) {
  const { runState, remaining, durationSecs } = props;
  return <span>{useClockText((at) => estimatedFinish(runState, remaining, durationSecs, at), props.now)}</span>;
}

function NotPlayedLine({ runState, counts }: { runState: RunPhase; counts: NotPlayedCounts }) {
  const text = lastRunNotPlayedText(runState, counts);
  return text ? <p class="home-view__not-played">{text}</p> : null;
}

export function HomeView(props: HomeViewProps) {
  const now = props.now ?? Date.now;
  const durationSecs = parseDurationText(props.runDuration);
  const intervalSecs = parseDurationText(props.interactionInterval);
  const safeDuration = Number.isFinite(durationSecs) ? durationSecs : 0;
  const clock = useRunClock(props.runState, safeDuration, now);
  const remaining = isUnderWay(props.runState) ? clock.remaining : safeDuration;

  const view = ringView({
    runState: props.runState,
    countdownRemaining: props.countdownRemaining,
    countdownSeconds: props.countdownSeconds,
    remaining,
    durationSecs: safeDuration,
    activeRunMacro: props.activeRunMacro,
    macroCountdown: props.macroCountdown,
    runIterationsCompleted: props.runIterationsCompleted,
    sequenceLength: props.macroSequence.length,
  });
  const editable = props.runState === 'idle' || props.runState === 'completed';
  const runCard = useDrawnCardFrame<HTMLElement>();
  const sequenceCard = useDrawnCardFrame<HTMLElement>();
  const settingsCard = useDrawnCardFrame<HTMLElement>();
  // The same element while its figures hold, so the view's other renders (each answer of the page's start-up, each
  // second of a run) pass the cards and their charts by.
  const stats = useMemo(
    () => <StatsCards totalRuns={props.totalRuns} successRate={props.successRate} />,
    [props.totalRuns, props.successRate],
  );

  return (
    <div class="home-view" data-run-state={props.runState}>
      <section ref={runCard} class="glass-card home-view__run">
        <ProgressRing view={view} />
        <div class="home-view__buttons">
          <RunButtons {...props} />
        </div>
        <div class="home-view__finish">
          {'Estimated finish: '}
          <FinishTime runState={props.runState} remaining={remaining} durationSecs={safeDuration} now={now} />
        </div>
        <NotPlayedLine runState={props.runState} counts={props.notPlayed ?? NONE_NOT_PLAYED} />
      </section>

      <section ref={sequenceCard} class="glass-card home-view__sequence">
        <h3>Sequence</h3>
        <SequenceDotGrid
          sequence={props.macroSequence}
          count={dotCount(durationSecs, intervalSecs)}
          intervalSecs={Number.isFinite(intervalSecs) ? intervalSecs : 0}
          runState={props.runState}
          runIterationsCompleted={props.runIterationsCompleted}
          macroActive={props.activeRunMacro !== null}
          elapsedSecs={safeDuration - remaining}
          now={now}
        />
      </section>

      <section ref={settingsCard} class="glass-card home-view__settings">
        <h3>Run Configuration</h3>
        <SettingRow label="Run duration" hint="Total length of a full automation pass">
          <TimeField
            id="run-duration"
            label="Run duration"
            value={props.runDuration}
            disabled={!editable}
            onCommit={props.onRunDurationChange}
          />
        </SettingRow>
        <SettingRow label="Interaction interval" hint="Pause between one macro and the next">
          <TimeField
            id="interaction-interval"
            label="Interaction interval"
            value={props.interactionInterval}
            disabled={!editable}
            onCommit={props.onInteractionIntervalChange}
          />
        </SettingRow>
        <SettingRow label="Countdown" hint="Grace period before automation starts">
          <TimeField
            id="countdown"
            label="Countdown"
            shape="minutes-seconds"
            value={formatMinutesSeconds(props.countdownSeconds)}
            disabled={!editable}
            onCommit={(text) => {
              const [minutes, seconds] = text.split(':').map(Number);
              props.onCountdownInput(String(minutes * 60 + seconds));
            }}
          />
        </SettingRow>
        <SettingRow label="Random interactions" hint="Shuffle macro order on every iteration">
          <Switch checked={props.randomInteractions} label="Toggle random interactions" onChange={props.onRandomInteractionsChange} />
        </SettingRow>
        <SettingRow label="Notifications" hint="Show alerts when runs start or finish">
          <Switch checked={props.notificationsEnabled} label="Toggle notifications" onChange={props.onNotificationsChange} />
        </SettingRow>
        <SettingRow label="Mini player" hint="Show floating mini player window">
          <Switch checked={props.showMiniPlayer} label="Toggle mini player" onChange={props.onToggleMiniPlayer} />
        </SettingRow>
      </section>

      {stats}
    </div>
  );
}

// Stop is never held back by another pending action: a resume answers only when the playing entry ends, and the
// user must be able to stop a runaway macro meanwhile.
function RunButtons(props: HomeViewProps) {
  switch (props.runState) {
    case 'countdown':
      return (
        <button type="button" class="run-button run-button--stop" onClick={props.onStop}>
          <Square size={16} /> Cancel
        </button>
      );
    case 'running':
      return (
        <>
          <button type="button" class="run-button" disabled={props.busy} onClick={props.onPause}>
            <Pause size={16} /> Pause
          </button>
          <button type="button" class="run-button run-button--stop" onClick={props.onStop}>
            <Square size={16} /> Stop
          </button>
        </>
      );
    case 'paused':
      return (
        <>
          <button type="button" class="run-button" disabled={props.busy} onClick={props.onResume}>
            <Play size={16} /> Resume
          </button>
          <button type="button" class="run-button run-button--stop" onClick={props.onStop}>
            <Square size={16} /> Stop
          </button>
        </>
      );
    default:
      return (
        <button type="button" class="run-button run-button--start" disabled={props.busy} onClick={props.onStart}>
          <Play size={16} /> Start Run
        </button>
      );
  }
}

function SettingRow({ label, hint, children }: { label: string; hint: string; children: ComponentChildren }) {
  return (
    <div class="setting-row">
      <div>
        <div class="setting-row__label">{label}</div>
        <div class="setting-row__hint">{hint}</div>
      </div>
      {children}
    </div>
  );
}

interface TimeFieldProps {
  id: string;
  value: string;
  disabled: boolean;
  shape?: TimeFieldShape;
  label: string;
  onCommit(text: string): void;
}

// A typed time, handed on when the field is committed (Enter or leaving it) and only when it is a valid time. While
// the user types, the typed text is shown, not the stored value that each re-render brings. A refused text stays
// visible, marked refused with its reason under the field (and tied to it for assistive technology), until it reads
// as a time again or Escape restores the stored value; a field that is disabled (a run starts) drops it and shows
// the stored value that the run uses.
export function TimeField({ id, value, disabled, shape = 'hours-minutes-seconds', label, onCommit }: TimeFieldProps) {
  const [typed, setTyped] = useState<string | null>(null);
  const [invalid, setInvalid] = useState(false);
  useEffect(() => {
    if (!disabled) return;
    setTyped(null);
    setInvalid(false);
  }, [disabled]);
  const commit = (text: string) => {
    const time = readTimeField(text, shape);
    if (time === null) {
      setInvalid(true);
      return;
    }
    setInvalid(false);
    setTyped(null);
    if (time !== value) onCommit(time);
  };
  const errorId = `${id}-error`;
  return (
    <span class="time-field-box">
      <input
        id={id}
        class={`time-field${invalid ? ' time-field--invalid' : ''}`}
        type="text"
        inputMode="numeric"
        aria-label={label}
        aria-invalid={invalid ? true : undefined}
        aria-describedby={invalid ? errorId : undefined}
        placeholder={shape === 'minutes-seconds' ? 'MM:SS' : 'HH:MM:SS'}
        value={typed ?? value}
        disabled={disabled}
        onInput={(event) => {
          const text = (event.currentTarget as HTMLInputElement).value;
          setTyped(text);
          // Before a refusal a half-typed time is no error yet; after one, the mark stays until the text is a time.
          if (invalid) setInvalid(readTimeField(text, shape) === null);
        }}
        onChange={(event) => commit((event.currentTarget as HTMLInputElement).value)}
        onKeyDown={(event) => {
          if (event.key !== 'Escape' || typed === null) return;
          setTyped(null);
          setInvalid(false);
        }}
      />
      {/* Always there, so that a screen reader hears the reason the moment a text is refused. */}
      <span id={errorId} class="time-field__error" aria-live="polite">
        {invalid ? (shape === 'minutes-seconds' ? 'Enter minutes and seconds, at most 10:00' : 'Enter a time as HH:MM:SS') : ''}
      </span>
    </span>
  );
}
