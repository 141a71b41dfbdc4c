// The Preferences dialog: five panes; every control saves the whole record at once, there is no Save button.
import { Gauge, Mic, Palette, RefreshCw, Settings, Zap } from 'lucide-preact';
import { Modal } from '../components/Modal';
import { UpdatesPane } from './UpdatesPane';
import { uiStore, useUiStore } from '../services/ui_store';
import { PANES, paneName } from '../shared/preferences_model';
import { AdvancedPane } from './AdvancedPane';
import { AppearancePane, GeneralPane, RecordingPane } from './panes';
import '../../styles/schedule_activity_settings.css';

const ICONS = { general: Settings, recording: Mic, appearance: Palette, updates: RefreshCw, advanced: Zap } as const;

function Pane({ id }: { id: string }) {
  switch (id) {
    case 'recording':
      return <RecordingPane />;
    case 'appearance':
      return <AppearancePane />;
    case 'updates':
      return <UpdatesPane />;
    case 'advanced':
      return <AdvancedPane />;
    default:
      return <GeneralPane />;
  }
}

export function PreferencesDialog() {
  const open = useUiStore((state) => state.preferencesOpen);
  const pane = useUiStore((state) => state.preferencesPane);
  return (
    <Modal
      open={open}
      onClose={() => uiStore.setPreferencesOpen(false)}
      labelledBy="preferences-title"
      describedBy="preferences-description"
      class="dark-card preferences-dialog"
    >
      <h2 id="preferences-title" class="visually-hidden">
        Preferences
      </h2>
      <p id="preferences-description" class="visually-hidden">
        Customize your application preferences here.
      </p>
      <nav class="preferences-dialog__nav">
        {PANES.map(([id, name]) => {
          const Icon = ICONS[id] ?? Gauge;
          return (
            <button
              key={id}
              type="button"
              class={`preferences-dialog__pane${pane === id ? ' preferences-dialog__pane--active' : ''}`}
              aria-current={pane === id ? 'page' : undefined}
              onClick={() => uiStore.setPreferencesPane(id)}
            >
              <Icon size={16} aria-hidden="true" />
              {name}
            </button>
          );
        })}
      </nav>
      <div class="preferences-dialog__body">
        <header class="preferences-dialog__path">
          <span>Preferences</span> › <span>{paneName(pane)}</span>
          <button type="button" class="preferences-dialog__close" aria-label="Close" onClick={() => uiStore.setPreferencesOpen(false)}>
            ×
          </button>
        </header>
        <div class="preferences-dialog__content">
          <Pane id={pane} />
        </div>
      </div>
    </Modal>
  );
}
