// The permission help: open exactly while the Accessibility permission is missing, with no way to dismiss it;
// it closes by itself when a later status reports the permission.
import { RefreshCw, TriangleAlert } from 'lucide-preact';
import type { AppDiagnostics } from '../../contracts';
import { KeyCaps, STOP_RECORDING_KEYS } from '../components/KeyCaps';
import { Modal } from '../components/Modal';

export interface AccessibilityModalProps {
  needsPermissions: boolean;
  isCheckingPermissions: boolean;
  appDiagnostics: AppDiagnostics | null;
  checkPermissions(): void;
  handleRevealRunningApp(): void;
  handleResetAccessibility(): void;
}

function DiagnosticsBox({
  diagnostics,
  onReveal,
  onReset,
}: {
  diagnostics: AppDiagnostics;
  onReveal(): void;
  onReset(): void;
}) {
  return (
    <div class="permission-diagnostics">
      <div>
        <strong>Running from:</strong> <span class="permission-diagnostics__value">{diagnostics.app_bundle_path}</span>
      </div>
      <div>
        <strong>Bundle ID:</strong> <span class="permission-diagnostics__value">{diagnostics.bundle_id}</span>
      </div>
      <div>
        <strong>Executable:</strong> <span class="permission-diagnostics__value">{diagnostics.executable_path}</span>
      </div>
      {diagnostics.is_translocated ? (
        <div class="permission-diagnostics__warning">
          App Translocation detected. Move the app to <strong>/Applications</strong> and remove quarantine before
          retrying.
        </div>
      ) : null}
      <div class="permission-diagnostics__actions">
        <button type="button" class="text-button" onClick={onReveal}>
          Show in File Manager
        </button>
        <button type="button" class="text-button" onClick={onReset}>
          Reset Accessibility Entry
        </button>
      </div>
    </div>
  );
}

export function AccessibilityModal(props: AccessibilityModalProps) {
  const diagnostics = props.appDiagnostics?.app_bundle_path ? props.appDiagnostics : null;
  return (
    <Modal
      open={props.needsPermissions}
      dismissible={false}
      labelledBy="accessibility-modal-title"
      describedBy="accessibility-modal-description"
      class="dark-card accessibility-modal"
    >
      <h2 id="accessibility-modal-title" class="dialog-title">
        <TriangleAlert size={20} aria-hidden="true" class="dialog-title__icon dialog-title__icon--warning" />
        Accessibility Permissions Required
      </h2>
      <p id="accessibility-modal-description" class="dialog-description">
        Pelliquart needs control of the mouse and keyboard to record and play your macros: an X11 session whose
        display server offers the <strong>XTEST</strong> and <strong>RECORD</strong> extensions.
      </p>
      <p class="permission-steps">
        1. Log in to an X11 session (on Wayland, choose the X11 or Xorg session at the login screen).
        <br />
        2. Make sure the display server offers <strong>XTEST</strong> and <strong>RECORD</strong> (
        <code>xdpyinfo</code> lists its extensions).
        <br />
        3. For the element under each click, run the accessibility bus (
        <strong style={{ whiteSpace: 'nowrap' }}>at-spi2-core</strong>) in your session.
        <br />
        4. Return here and press Check Again.
        {diagnostics ? (
          <>
            <br />
            If you see multiple Pelliquart entries, enable the one for this build:
          </>
        ) : null}
      </p>
      {diagnostics ? (
        <DiagnosticsBox
          diagnostics={diagnostics}
          onReveal={props.handleRevealRunningApp}
          onReset={props.handleResetAccessibility}
        />
      ) : null}
      <div class="tip-box">
        Tip: Press <KeyCaps keys={STOP_RECORDING_KEYS} /> to stop a recording quickly once permissions are granted.
      </div>
      <div class="dialog-footer">
        <button
          type="button"
          class="button button--outline"
          disabled={props.isCheckingPermissions}
          onClick={props.checkPermissions}
        >
          <RefreshCw size={16} aria-hidden="true" class={props.isCheckingPermissions ? 'spin' : undefined} />
          Check Again
        </button>
      </div>
    </Modal>
  );
}
