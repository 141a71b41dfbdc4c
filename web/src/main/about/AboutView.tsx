// The About view: our version, the update status with its one action, and the maker's pages.
import { BookOpen, CheckCircle, Download, ExternalLink, Heart, HelpCircle, RefreshCw } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { LOGO_DATA_URL, PUBLISHER } from '../../constants';
import { SITE_CONFIGURED, openSitePage, useUpdater } from '../shared/UpdaterProvider';
import '../../styles/schedule_activity_settings.css';

const LINKS = [
  { label: 'Website', path: '/', Icon: ExternalLink },
  { label: 'Documentation', path: '/docs', Icon: BookOpen },
  { label: 'Support', path: '/support', Icon: HelpCircle },
] as const;

function StatusLine() {
  const { state } = useUpdater();
  if (state.status === 'checking')
    return (
      <span class="about-page__status">
        <RefreshCw class="spin" size={16} aria-hidden="true" /> Checking for updates...
      </span>
    );
  if (state.status === 'available')
    return (
      <span class="about-page__status">
        <Download size={16} aria-hidden="true" /> Version {state.latestVersion} available
      </span>
    );
  if (state.status === 'error')
    return <span class="about-page__status about-page__status--error">Update check failed</span>;
  if (state.status === 'idle') return <span class="about-page__status">Not checked yet</span>;
  return (
    <span class="about-page__status">
      <CheckCircle size={16} aria-hidden="true" /> You're up to date
    </span>
  );
}

export function AboutView() {
  const { state, checkForUpdates, openDownloadPage } = useUpdater();
  const [year] = useState(() => new Date().getFullYear());
  const open = (path: string) => void openSitePage(path).catch(() => {});
  return (
    <div class="about-page">
      <img class="about-page__logo" src={LOGO_DATA_URL} alt="Pelliquart" draggable={false} />
      <h1 class="about-page__name">Pelliquart</h1>
      <p class="about-page__version">Version {state.currentVersion || '...'}</p>
      {SITE_CONFIGURED ? (
        <>
          <div class="about-page__card">
            <StatusLine />
            <button
              type="button"
              class="button button--outline"
              disabled={state.status === 'checking'}
              onClick={() => void (state.status === 'available' ? openDownloadPage() : checkForUpdates({ manual: true }))}
            >
              {state.status === 'available' ? 'Download update' : 'Check for updates'}
            </button>
          </div>
          <div class="about-page__links">
            {LINKS.map(({ label, path, Icon }) => (
              <div
                key={label}
                class="about-page__link"
                role="button"
                tabIndex={0}
                onClick={() => open(path)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') open(path);
                }}
              >
                <Icon size={18} aria-hidden="true" />
                <span>{label}</span>
              </div>
            ))}
          </div>
        </>
      ) : null}
      <footer class="about-page__footer">
        <p>
          Made with <Heart size={12} aria-hidden="true" /> by {PUBLISHER}
        </p>
        <p>
          © {year} {PUBLISHER}. All rights reserved.
        </p>
      </footer>
    </div>
  );
}
