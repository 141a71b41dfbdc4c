// The Updates pane of the preferences: the update state as a badge, our version and the two actions; a build
// without a maker's site says so in their place.
import { CircleArrowUp } from 'lucide-preact';
import { NO_UPDATE_SITE, type UpdateStatus } from '../shared/update_check';
import { SITE_CONFIGURED, useUpdater } from '../shared/UpdaterProvider';

const BADGES: Record<UpdateStatus, { label: string; tone: string }> = {
  idle: { label: 'Idle', tone: 'outline' },
  checking: { label: 'Checking for updates…', tone: 'outline badge--pulse' },
  available: { label: 'Update available', tone: 'secondary' },
  'up-to-date': { label: 'Up to date', tone: 'filled' },
  error: { label: 'Check failed', tone: 'secondary' },
};

export function UpdatesPane() {
  const { state, checkForUpdates, openDownloadPage } = useUpdater();
  const badge = BADGES[state.status];
  const checking = state.status === 'checking';
  return (
    <section class="prefs-card">
      <header class="prefs-card__header">
        <CircleArrowUp size={20} aria-hidden="true" />
        <div>
          <h3 class="prefs-card__title">App updates</h3>
          <p class="prefs-muted">Check for new Pelliquart releases.</p>
        </div>
      </header>
      {SITE_CONFIGURED ? (
        <div class="prefs-row">
          <span class={`badge badge--${badge.tone}`} data-status={state.status}>
            {badge.label}
          </span>
          {state.status === 'available' && state.latestVersion ? <span class="badge badge--outline">v{state.latestVersion}</span> : null}
        </div>
      ) : null}
      <p class="prefs-muted">Current version {state.currentVersion || '…'}</p>
      {SITE_CONFIGURED ? (
        <div class="prefs-row">
          <button type="button" class="button button--secondary" disabled={checking} onClick={() => void checkForUpdates({ manual: true })}>
            {checking ? 'Checking…' : 'Check for updates'}
          </button>
          {state.status === 'available' ? (
            <button type="button" class="button button--primary" onClick={() => void openDownloadPage()}>
              Download update
            </button>
          ) : null}
        </div>
      ) : (
        <div class="notice" data-testid="no-update-site">
          <strong>{NO_UPDATE_SITE.title}</strong>
          <p>{NO_UPDATE_SITE.text}</p>
        </div>
      )}
      {state.status === 'available' ? (
        <div class="notice">
          <strong>Version {state.latestVersion} available</strong>
          <p>A new version is ready. Click “Download update” to get it.</p>
        </div>
      ) : null}
      {state.error ? (
        <div class="notice notice--destructive" role="alert">
          <strong>Update check failed</strong>
          <p>{state.error}</p>
        </div>
      ) : null}
    </section>
  );
}
