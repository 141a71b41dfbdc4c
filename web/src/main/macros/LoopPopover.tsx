// The editor's "Add Loop" control: a small panel asking for the iterations and an optional label.
import { Repeat } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { useEscapeLayer } from '../components/Modal';
import { clampIterations, readNumberEntry } from './step_list_model';
import { MAX_LOOP_LABEL_LENGTH } from './steps';

const DEFAULT_ITERATIONS = 5;

export function LoopPopover({ onAdd, disabled = false }: { onAdd: (iterations: number, label?: string) => void; disabled?: boolean }) {
  const [open, setOpen] = useState(false);
  const [iterations, setIterations] = useState(DEFAULT_ITERATIONS);
  const [label, setLabel] = useState('');
  const close = () => {
    setOpen(false);
    setIterations(DEFAULT_ITERATIONS);
    setLabel('');
  };
  useEscapeLayer(open, close);
  return (
    <div class="loop-popover">
      <button type="button" class="macro-button macro-button--small" disabled={disabled} onClick={() => setOpen((shown) => !shown)}>
        <Repeat size={14} aria-hidden="true" /> Add Loop
      </button>
      {open ? (
        <div class="loop-popover__panel" role="dialog" aria-label="New Loop">
          <p class="loop-popover__title">New Loop</p>
          <label class="pixel-wait__field">
            <span>Iterations</span>
            <input
              type="number"
              class="macro-input macro-input--small"
              min={1}
              max={999}
              value={iterations}
              onChange={(event) => {
                const value = readNumberEntry((event.target as HTMLInputElement).value);
                if (value !== null) setIterations(clampIterations(value));
                else (event.target as HTMLInputElement).value = String(iterations);
              }}
            />
          </label>
          <label class="pixel-wait__field">
            <span>Label (optional)</span>
            <input
              type="text"
              class="macro-input macro-input--small"
              maxLength={MAX_LOOP_LABEL_LENGTH}
              placeholder="e.g. Main loop"
              value={label}
              onInput={(event) => setLabel((event.target as HTMLInputElement).value)}
            />
          </label>
          <div class="macro-dialog__actions">
            <button type="button" class="macro-button macro-button--ghost macro-button--small" onClick={close}>
              Cancel
            </button>
            <button
              type="button"
              class="macro-button macro-button--primary macro-button--small"
              onClick={() => {
                const trimmed = label.trim();
                onAdd(iterations, trimmed === '' ? undefined : trimmed);
                close();
              }}
            >
              Add Loop
            </button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
