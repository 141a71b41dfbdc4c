// Announces a newer version; every way of closing it but the download counts as "Later" for today.
import { ArrowRight } from 'lucide-preact';
import { Modal } from '../components/Modal';
import { useUpdater } from '../shared/UpdaterProvider';

export function UpdateAvailableModal() {
  const { state, dismissModal, openDownloadPage } = useUpdater();
  const dismiss = () => void dismissModal();
  return (
    <Modal open={state.showModal} onClose={dismiss} labelledBy="update-title" describedBy="update-description" class="dark-card update-modal">
      <h2 id="update-title" class="dialog-title">
        Update Available
      </h2>
      <p id="update-description" class="dialog-description">
        A new version of Pelliquart is available. Please reinstall to enjoy the latest features.
      </p>
      <div class="update-modal__versions">
        <span>v{state.currentVersion || '...'}</span>
        <ArrowRight size={16} aria-hidden="true" />
        <strong>v{state.latestVersion ?? '...'}</strong>
      </div>
      <div class="dialog-footer">
        <button type="button" class="button button--outline" onClick={dismiss}>
          Later
        </button>
        <button type="button" class="button button--primary" onClick={() => void openDownloadPage()}>
          Download Now
        </button>
      </div>
    </Modal>
  );
}
