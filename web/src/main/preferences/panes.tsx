// The General, Recording and Appearance panes.
import type { ComponentChildren } from 'preact';
import { Switch } from '../components/Switch';
import { useRuns } from '../shared/RunContext';
import { useTheme, type Theme } from '../services/theme';
import {
  SMART_ACTION_CHOICES,
  groupingFromSlider,
  preferencesWith,
  shownPreferences,
  smartActionsWith,
  timeoutLabel,
  type AppPreferences,
  type ChoiceList,
  type SmartActions,
} from '../shared/preferences_model';
import { usePreferences, useSavePreferences } from '../shared/preferences_queries';

export function Section({ title, children }: { title: string; children?: ComponentChildren }) {
  return (
    <section class="prefs-section">
      <h3 class="prefs-section__title">{title}</h3>
      {children}
    </section>
  );
}

export function Setting(props: { label: string; description?: string; children?: ComponentChildren; htmlFor?: string }) {
  return (
    <div class="prefs-setting">
      <div class="prefs-setting__text">
        <label class="prefs-setting__label" for={props.htmlFor}>
          {props.label}
        </label>
        {props.description ? <p class="prefs-muted">{props.description}</p> : null}
      </div>
      <div class="prefs-setting__control">{props.children}</div>
    </div>
  );
}

// The shown record and a save of one changed key.
export function usePreferenceEditor() {
  const query = usePreferences();
  const save = useSavePreferences();
  const cached = query.data ?? null;
  return {
    shown: shownPreferences(cached),
    pending: save.isPending,
    set<K extends keyof AppPreferences>(key: K, value: AppPreferences[K]) {
      save.mutate(preferencesWith(cached, key, value));
    },
    setSmart(member: keyof SmartActions, value: SmartActions[keyof SmartActions]) {
      save.mutate(smartActionsWith(cached, member, value));
    },
  };
}

function Choice(props: { id: string; value: string; choices: ChoiceList; disabled?: boolean; placeholder?: string; onChange(value: string): void }) {
  return (
    <select
      id={props.id}
      class="prefs-select"
      value={props.value}
      disabled={props.disabled}
      onChange={(event) => props.onChange((event.currentTarget as HTMLSelectElement).value)}
    >
      {props.placeholder ? (
        <option value="" disabled>
          {props.placeholder}
        </option>
      ) : null}
      {props.choices.map(([value, label]) => (
        <option key={value} value={value}>
          {label}
        </option>
      ))}
    </select>
  );
}

export function GeneralPane() {
  const { settings, showMiniPlayer, handleToggleMiniPlayer } = useRuns();
  const editor = usePreferenceEditor();
  const inputValue = (event: Event) => (event.currentTarget as HTMLInputElement).value;
  return (
    <div class="prefs-pane">
      <Section title="Timing">
        <Setting label="Run duration" description="Total length of a full automation pass." htmlFor="pref-run-duration">
          <input id="pref-run-duration" type="time" step={1} value={settings.runDuration} onChange={(e) => settings.handleRunDurationChange(inputValue(e))} />
        </Setting>
        <Setting label="Interaction interval" description="Pause between one macro and the next." htmlFor="pref-interval">
          <input id="pref-interval" type="time" step={1} value={settings.interactionInterval} onChange={(e) => settings.handleInteractionIntervalChange(inputValue(e))} />
        </Setting>
        <Setting label="Run countdown" description="Grace period before the automation starts (in seconds)." htmlFor="pref-countdown">
          <input id="pref-countdown" type="number" min={0} max={600} step={1} value={settings.countdownSeconds} onInput={(e) => settings.handleCountdownInput(inputValue(e))} />
          <span class="prefs-muted">seconds</span>
        </Setting>
      </Section>
      <Section title="Behavior">
        <Setting label="Random interactions" description="Shuffle macro order on every iteration.">
          <Switch checked={settings.randomInteractions} onChange={settings.setRandomInteractions} label="Toggle random interactions" />
        </Setting>
        <Setting label="Notifications" description="Show native alerts when runs start or finish.">
          <Switch checked={settings.notificationsEnabled} onChange={settings.setNotificationsEnabled} label="Toggle notifications" />
        </Setting>
        <Setting label="Mini player" description="Show floating mini player window during runs.">
          <Switch checked={showMiniPlayer} onChange={handleToggleMiniPlayer} label="Toggle mini player" />
        </Setting>
        <Setting label="Show schedule warning" description="Display a confirmation dialog before starting a scheduled run.">
          <Switch checked={editor.shown.showScheduleWarning} onChange={(on) => editor.set('showScheduleWarning', on)} label="Toggle schedule warning" />
        </Setting>
      </Section>
    </div>
  );
}

export function RecordingPane() {
  const editor = usePreferenceEditor();
  const { shown, pending } = editor;
  const detection = shown.enableElementDetection;
  const smart = shown.smartActions;
  const smartChoice = (member: Exclude<keyof SmartActions, 'enabled'>, hint: string, label?: string) => (
    <Setting label={label ?? ''} description={hint} htmlFor={`pref-${member}`}>
      <Choice id={`pref-${member}`} value={String(smart[member])} choices={SMART_ACTION_CHOICES[member]} onChange={(value) => editor.setSmart(member, value)} />
    </Setting>
  );
  return (
    <div class="prefs-pane">
      <Section title="Recording">
        <Setting
          label="Keystroke grouping delay"
          description="Time between keystrokes before they are grouped as a sequence. Fast typists may prefer a shorter delay."
          htmlFor="pref-grouping"
        >
          <input
            id="pref-grouping"
            class="prefs-slider"
            type="range"
            min={0.1}
            max={2}
            step={0.1}
            value={shown.keystrokeGroupingThreshold}
            disabled={pending}
            onInput={(e) => editor.set('keystrokeGroupingThreshold', groupingFromSlider(Number((e.currentTarget as HTMLInputElement).value)))}
          />
          <span class="prefs-value">{shown.keystrokeGroupingThreshold.toFixed(1)}s</span>
        </Setting>
      </Section>
      <Section title="Element Detection">
        <Setting label="Enable Element Detection" description="When enabled, Pelliquart captures element information during recording for more reliable playback">
          <Switch checked={detection} disabled={pending} onChange={(on) => editor.set('enableElementDetection', on)} label="Toggle element detection" />
          <span>{detection ? 'Enabled' : 'Disabled'}</span>
        </Setting>
        <Setting label="Element Find Timeout" description="How long to wait for an element during playback before giving up or falling back" htmlFor="pref-timeout">
          <Choice
            id="pref-timeout"
            value={String(shown.elementFindTimeout)}
            placeholder="Select timeout"
            disabled={!detection || pending}
            choices={Array.from({ length: 10 }, (_, i) => [String(i + 1), timeoutLabel(i + 1)] as const)}
            onChange={(value) => editor.set('elementFindTimeout', Math.round(Number(value)))}
          />
        </Setting>
        <Setting label="Fall Back to Coordinates" description="If an element cannot be found, fall back to clicking the original X/Y coordinates">
          <Switch checked={shown.fallbackToCoordinates} disabled={!detection || pending} onChange={(on) => editor.set('fallbackToCoordinates', on)} label="Toggle coordinate fallback" />
          <span>{shown.fallbackToCoordinates ? 'Enabled' : 'Disabled'}</span>
        </Setting>
      </Section>
      <Section title="Smart Actions">
        <Setting label="Enable Smart Actions" description="Automatically detect action types and handle state mismatches">
          <Switch checked={smart.enabled} onChange={(on) => editor.setSmart('enabled', on)} label="Toggle smart actions" />
        </Setting>
        {smart.enabled ? (
          <div class="prefs-indent">
            {smartChoice('windowControlOnStateMatch', 'When window is already in target state:', 'Window Controls (minimize, maximize, close)')}
            {smartChoice('dockOnRunning', 'When app is already running:', 'Dock App Launch')}
            {smartChoice('dockOnFocused', 'When app is already focused:')}
            {smartChoice('toggleOnStateMatch', 'When already in target state:', 'Toggles (checkbox, switch, radio)')}
            {smartChoice('menuOnDisabled', 'When menu item is disabled:', 'Menu Items')}
          </div>
        ) : null}
      </Section>
    </div>
  );
}

const THEMES = [
  ['light', 'Light'],
  ['dark', 'Dark'],
  ['system', 'System'],
] as const;

export function AppearancePane() {
  const editor = usePreferenceEditor();
  const { theme, setTheme } = useTheme();
  return (
    <div class="prefs-pane">
      <Section title="Theme">
        <Setting label="Color Theme" description="Choose your preferred color theme" htmlFor="pref-theme">
          <Choice
            id="pref-theme"
            value={theme}
            placeholder="Select theme"
            choices={THEMES}
            disabled={editor.pending}
            onChange={(value) => {
              setTheme(value as Theme);
              editor.set('theme', value);
            }}
          />
        </Setting>
      </Section>
    </div>
  );
}
