// Key caps joined by "+", as the help texts show shortcuts.
import { Fragment } from 'preact';

export function KeyCaps({ keys }: { keys: readonly string[] }) {
  return (
    <span class="key-caps">
      {keys.map((key, index) => (
        <Fragment key={key}>
          {index > 0 ? <span class="key-caps__join">+</span> : null}
          <kbd class="key-cap">{key}</kbd>
        </Fragment>
      ))}
    </span>
  );
}

// The key that stops a recording, a playback or a run here (Shift may be held too): Control stands where a Mac
// has Command.
export const STOP_RECORDING_KEYS = ['Ctrl', 'Esc'] as const;
