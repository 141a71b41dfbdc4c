// The card of one pixel-wait step: where to look, which colour to wait for, how close and how long.
import { ChevronDown, ChevronRight, Clock, Target, Trash2 } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { failureText, invoke } from '../../bridge';
import { logger } from './page_services';
import { colorHex, readNumberEntry, withPixelWaitEntry, type PixelWaitField } from './step_list_model';
import type { PixelWaitConfig } from './steps';

export interface PixelWaitEditorProps {
  config: PixelWaitConfig;
  onChange: (config: PixelWaitConfig) => void;
  onDelete: () => void;
}

export function PixelWaitEditor({ config, onChange, onDelete }: PixelWaitEditorProps) {
  const [expanded, setExpanded] = useState(false);
  const [picking, setPicking] = useState(false);
  const hex = colorHex(config.expectedColor);
  const { r, g, b } = config.expectedColor;

  const entry = (field: PixelWaitField) => (event: Event) => {
    const value = readNumberEntry((event.target as HTMLInputElement).value);
    if (value !== null) onChange(withPixelWaitEntry(config, field, value));
  };
  const numberField = (label: string, field: PixelWaitField, value: number, attributes: Record<string, number>) => (
    <label class="pixel-wait__field">
      <span>{label}</span>
      <input type="number" class="macro-input macro-input--small" value={value} onChange={entry(field)} {...attributes} />
    </label>
  );

  const pick = async () => {
    setPicking(true);
    try {
      const color = await invoke<{ r: number; g: number; b: number }>('pick_pixel_color_at_cursor' as never);
      let next = config;
      for (const part of ['r', 'g', 'b'] as const) next = withPixelWaitEntry(next, part, Number(color[part]));
      onChange(next);
    } catch (reason) {
      logger.error('Failed to pick color from screen', { error: failureText(reason) });
    } finally {
      setPicking(false);
    }
  };

  return (
    <div class={`pixel-wait${expanded ? ' pixel-wait--expanded' : ''}`}>
      <div class="pixel-wait__header">
        <Target size={14} aria-hidden="true" />
        <span class="pixel-wait__swatch" style={{ background: hex }} title={hex} />
        <span>{`(${config.x}, ${config.y})`}</span>
        <span class="loop-section__badge">{config.tolerance}</span>
        <Clock size={14} aria-hidden="true" />
        <span>{`max ${Math.round(config.timeoutMs / 1000)}s`}</span>
        <span class="loop-section__spacer" />
        <button
          type="button"
          class="icon-button"
          aria-label={expanded ? 'Collapse step' : 'Expand step'}
          onClick={() => setExpanded((open) => !open)}
        >
          {expanded ? <ChevronDown size={16} aria-hidden="true" /> : <ChevronRight size={16} aria-hidden="true" />}
        </button>
        <button type="button" class="icon-button" aria-label="Delete pixel wait step" onClick={onDelete}>
          <Trash2 size={14} aria-hidden="true" />
        </button>
      </div>
      {expanded ? (
        <div class="pixel-wait__body">
          <div class="pixel-wait__color">
            <span class="pixel-wait__swatch pixel-wait__swatch--large" style={{ background: hex }} />
            <span>{hex}</span>
            <span>{`RGB(${r}, ${g}, ${b})`}</span>
            <button type="button" class="macro-button macro-button--small" disabled={picking} onClick={() => void pick()}>
              {picking ? 'Picking...' : 'Pick from screen'}
            </button>
          </div>
          <div class="pixel-wait__row">
            {numberField('R', 'r', r, { min: 0, max: 255 })}
            {numberField('G', 'g', g, { min: 0, max: 255 })}
            {numberField('B', 'b', b, { min: 0, max: 255 })}
          </div>
          <label class="pixel-wait__field pixel-wait__field--wide">
            <span>
              Color tolerance <span class="pixel-wait__value">{config.tolerance}</span>
            </span>
            <input type="range" min={0} max={50} step={1} value={config.tolerance} onInput={entry('tolerance')} />
            <span class="pixel-wait__ends">
              <span>Exact</span>
              <span>Fuzzy</span>
            </span>
          </label>
          <p class="pixel-wait__caption">Screen coordinates</p>
          <div class="pixel-wait__row">
            {numberField('X', 'x', config.x, { min: 0 })}
            {numberField('Y', 'y', config.y, { min: 0 })}
          </div>
          <div class="pixel-wait__row">
            {numberField('Timeout (seconds)', 'timeoutSeconds', Math.round(config.timeoutMs / 1000), { min: 0.1, step: 0.5 })}
            {numberField('Check interval (ms)', 'checkIntervalMs', config.checkIntervalMs, { min: 50, max: 5000, step: 50 })}
          </div>
        </div>
      ) : null}
    </div>
  );
}
