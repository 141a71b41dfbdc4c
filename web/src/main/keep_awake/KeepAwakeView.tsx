// The keep-awake view: choose how long and how, start and stop, and watch the time and the pointer movements.
// Its settings live only while the view is shown.
import { Monitor, Moon, Mouse, Sun } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { failureText } from '../../bridge';
import { Switch } from '../components/Switch';
import {
  buildKeepAwakeConfig,
  clampSetting,
  CUSTOM_MINUTES_RANGE,
  DEFAULT_KEEP_AWAKE_SETTINGS,
  DISTANCE_RANGE,
  DURATION_CHOICES,
  formatElapsed,
  INTERVAL_RANGE,
  type DurationChoice,
  type KeepAwakeSettings,
} from './keep_awake_model';
import { useKeepAwake, type KeepAwakeServices } from './useKeepAwake';
import '../../styles/runs.css';

export interface KeepAwakeViewServices extends KeepAwakeServices {
  notify(title: string, body: string, type: 'success' | 'error' | 'warning' | 'info'): void;
}

export function KeepAwakeView({ services }: { services: KeepAwakeViewServices }) {
  const keepAwake = useKeepAwake(services);
  const [settings, setSettings] = useState<KeepAwakeSettings>(DEFAULT_KEEP_AWAKE_SETTINGS);
  const update = (change: Partial<KeepAwakeSettings>) => setSettings((current) => ({ ...current, ...change }));
  const active = keepAwake.isActive;

  async function toggle() {
    try {
      if (active) {
        await keepAwake.stop();
        services.notify('Keep Awake stopped', 'Your computer can now sleep normally.', 'info');
      } else {
        await keepAwake.start(buildKeepAwakeConfig(settings));
        services.notify('Keep Awake started', 'Your computer will stay awake.', 'success');
      }
    } catch (error) {
      services.notify('Keep Awake error', failureText(error), 'error');
    }
  }

  return (
    <section class="glass-card keep-awake" data-active={active}>
      <header class="keep-awake__header">
        {active ? <Sun class="keep-awake__icon keep-awake__icon--active" size={22} /> : <Moon class="keep-awake__icon" size={22} />}
        <h2>Keep Awake</h2>
        {active && settings.useCaffeinate && (
          <span class="keep-awake__badge" title="The desktop's screen saver is inhibited while Keep Awake runs">
            <Monitor size={12} />
            Screen saver inhibited
          </span>
        )}
      </header>

      {active ? (
        <div class="keep-awake__panel">
          <div>
            <div class="keep-awake__caption">Active for</div>
            <div class="keep-awake__elapsed" data-testid="keep-awake-elapsed">
              {formatElapsed(keepAwake.elapsedSeconds)}
            </div>
          </div>
          <div class="keep-awake__movements">
            <div class="keep-awake__caption">Movements</div>
            <div class="keep-awake__count" data-testid="keep-awake-movements">
              {keepAwake.status.movementsCount}
            </div>
          </div>
        </div>
      ) : (
        <div class="keep-awake__field">
          <label for="keep-awake-duration">Duration</label>
          <select
            id="keep-awake-duration"
            value={settings.durationChoice}
            onChange={(event) => update({ durationChoice: (event.target as HTMLSelectElement).value as DurationChoice })}
          >
            <option value="" disabled>
              Select duration
            </option>
            {DURATION_CHOICES.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </select>
          {settings.durationChoice === 'custom' && (
            <span class="keep-awake__custom">
              <input
                id="keep-awake-custom-minutes"
                type="number"
                min={CUSTOM_MINUTES_RANGE.min}
                max={CUSTOM_MINUTES_RANGE.max}
                value={settings.customMinutes}
                onChange={(event) => {
                  const input = event.target as HTMLInputElement;
                  const customMinutes = clampSetting(input.value, settings.customMinutes, CUSTOM_MINUTES_RANGE);
                  input.value = String(customMinutes);
                  update({ customMinutes });
                }}
              />
              minutes
            </span>
          )}
        </div>
      )}

      <button
        type="button"
        class={`keep-awake__button${active ? '' : ' keep-awake__button--start'}`}
        disabled={keepAwake.isLoading}
        onClick={toggle}
      >
        {keepAwake.isLoading ? (
          '...'
        ) : active ? (
          <>
            <Moon size={16} /> Stop Keep Awake
          </>
        ) : (
          <>
            <Sun size={16} /> Start Keep Awake
          </>
        )}
      </button>

      {!active && (
        <div class="keep-awake__options">
          <div class="keep-awake__option">
            <Mouse size={16} />
            <span>Mouse movement</span>
            <Switch checked={settings.useMouseMovement} label="Mouse movement" onChange={(on) => update({ useMouseMovement: on })} />
          </div>
          <div class="keep-awake__option">
            <Monitor size={16} />
            <span>Prevent display sleep</span>
            <Switch checked={settings.useCaffeinate} label="Prevent display sleep" onChange={(on) => update({ useCaffeinate: on })} />
          </div>
          {settings.useMouseMovement && (
            <>
              <Slider
                id="keep-awake-interval"
                label="Movement interval"
                unit="s"
                step={5}
                range={INTERVAL_RANGE}
                value={settings.movementIntervalSecs}
                onChange={(movementIntervalSecs) => update({ movementIntervalSecs })}
              />
              <Slider
                id="keep-awake-distance"
                label="Movement distance"
                unit="px"
                step={1}
                range={DISTANCE_RANGE}
                value={settings.movementDistancePx}
                onChange={(movementDistancePx) => update({ movementDistancePx })}
              />
            </>
          )}
        </div>
      )}
    </section>
  );
}

interface SliderProps {
  id: string;
  label: string;
  unit: string;
  step: number;
  range: { min: number; max: number };
  value: number;
  onChange(value: number): void;
}

function Slider({ id, label, unit, step, range, value, onChange }: SliderProps) {
  return (
    <div class="keep-awake__slider">
      <div class="keep-awake__slider-head">
        <label for={id}>{label}</label>
        <span>{`${value}${unit}`}</span>
      </div>
      <input
        id={id}
        type="range"
        min={range.min}
        max={range.max}
        step={step}
        value={value}
        onInput={(event) => onChange(clampSetting((event.target as HTMLInputElement).value, value, range))}
      />
      <div class="keep-awake__slider-ends">
        <span>{`${range.min}${unit}`}</span>
        <span>{`${range.max}${unit}`}</span>
      </div>
    </div>
  );
}
