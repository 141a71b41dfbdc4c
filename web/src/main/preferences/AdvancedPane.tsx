// The Advanced pane: the reminder lead time, the shortcut reference and restoring the defaults.
import { ExternalLink, RotateCcw } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { invoke } from '../../bridge';
import { SITE_CONFIGURED, openSitePage } from '../shared/UpdaterProvider';
import { KeyCaps, STOP_RECORDING_KEYS } from '../components/KeyCaps';
import { Modal } from '../components/Modal';
import { frontendLogger } from '../services/page_logger';
import { leadMinutesFromInput } from '../shared/preferences_model';
import { Section, Setting, usePreferenceEditor } from './panes';

const SHORTCUTS = [
  {
    title: 'General',
    rows: [
      ['Open command palette', ['Ctrl', 'K']],
      ['Open preferences', ['Ctrl', ',']],
      ['Close dialog / Exit fullscreen', ['Esc']],
    ],
  },
  {
    title: 'Macros',
    rows: [
      ['Start / stop run', ['Ctrl', 'Shift', 'S']],
      ['Pause / resume playback', ['Ctrl', 'Shift', 'P']],
      // The key a user most needs: it ends a recording, a test or a run from any window.
      ['Stop recording / playback', STOP_RECORDING_KEYS],
    ],
  },
] as const;

export function KeyboardShortcutsHelp() {
  return (
    <div class="prefs-shortcuts">
      <h3 class="prefs-section__title">Keyboard Shortcuts</h3>
      <p class="prefs-muted">Quick reference for all available keyboard shortcuts.</p>
      {SHORTCUTS.map((card) => (
        <div key={card.title} class="prefs-card">
          <h4>{card.title}</h4>
          {card.rows.map(([description, keys]) => (
            <div key={description} class="prefs-row prefs-row--spread">
              <span>{description}</span>
              <KeyCaps keys={keys} />
            </div>
          ))}
        </div>
      ))}
      {SITE_CONFIGURED ? (
        <div class="prefs-card">
          <h4>Help</h4>
          <button type="button" class="button button--outline" onClick={() => void openSitePage('/support').catch(() => {})}>
            <ExternalLink size={14} aria-hidden="true" /> Get Support
          </button>
        </div>
      ) : null}
    </div>
  );
}

function ResetBlock() {
  const [confirming, setConfirming] = useState(false);
  const [restoring, setRestoring] = useState(false);
  const restore = async () => {
    setConfirming(false);
    setRestoring(true);
    try {
      await invoke('reset_to_defaults');
      window.location.reload();
    } catch (failure) {
      frontendLogger.error('Failed to restore defaults', { error: String(failure) });
      setRestoring(false);
    }
  };
  return (
    <Section title="Reset">
      <Setting label="Restore to defaults" description="Clear all macros, run history, scheduled runs, and reset settings to defaults.">
        <button type="button" class="button button--destructive" disabled={restoring} onClick={() => setConfirming(true)}>
          <RotateCcw size={14} aria-hidden="true" /> {restoring ? 'Restoring...' : 'Restore to Defaults'}
        </button>
      </Setting>
      <Modal open={confirming} onClose={() => setConfirming(false)} labelledBy="restore-title" describedBy="restore-text" class="dark-card">
        <h2 id="restore-title" class="dialog-title">
          Restore to defaults?
        </h2>
        <p id="restore-text" class="dialog-description">
          This will permanently delete all your macros, run history, and scheduled runs. All settings will be reset. This
          action cannot be undone.
        </p>
        <div class="dialog-footer">
          <button type="button" class="button button--outline" onClick={() => setConfirming(false)}>
            Cancel
          </button>
          <button type="button" class="button button--destructive" onClick={() => void restore()}>
            Restore
          </button>
        </div>
      </Modal>
    </Section>
  );
}

export function AdvancedPane() {
  const editor = usePreferenceEditor();
  return (
    <div class="prefs-pane">
      <Section title="Notifications">
        <Setting label="Notification lead time" description="Minutes before a scheduled run to send a reminder notification." htmlFor="pref-lead">
          <input
            id="pref-lead"
            type="number"
            min={0}
            max={30}
            step={1}
            value={editor.shown.notificationLeadMinutes}
            disabled={editor.pending}
            onChange={(event) => {
              const minutes = leadMinutesFromInput((event.currentTarget as HTMLInputElement).value);
              if (minutes !== null) editor.set('notificationLeadMinutes', minutes);
            }}
          />
          <span class="prefs-muted">minutes</span>
        </Setting>
      </Section>
      <hr class="prefs-rule" />
      <KeyboardShortcutsHelp />
      <hr class="prefs-rule" />
      <ResetBlock />
    </div>
  );
}
