// The application menu's About, Check for Updates and Preferences items, and notifications shown as toasts.
import { useEffect, useRef } from 'preact/hooks';
import { invoke, listen, listenAll, on } from '../../bridge';
import type { AppNotificationPayload } from '../../contracts';
import { anyModalOpen } from '../components/modal_stack';
import { useUpdater } from '../shared/UpdaterProvider';
import { useAppActions } from '../services/app_actions';
import { frontendLogger } from '../services/page_logger';
import { info } from '../services/toasts';

export function aboutText(version: string): string {
  return `Pelliquart\n\nVersion: ${version || '...'}\n\nLinux automation — record & replay mouse/keyboard macros`;
}

export function useMenuEvents(): void {
  const updater = useUpdater();
  const actions = useAppActions();
  const latest = useRef({ updater, actions });
  latest.current = { updater, actions };

  useEffect(() => {
    const listening = listenAll(
      listen,
      [
        on('menu-about', () => {
          const version = latest.current.updater.state.currentVersion;
          invoke('plugin:dialog|message', { message: aboutText(version), options: { title: 'About Pelliquart' } }).catch((failure) =>
            frontendLogger.error('Failed to show the About dialog', { error: String(failure) }),
          );
        }),
        on('menu-check-updates', () => void latest.current.updater.checkForUpdates({ manual: true })),
        // The menu item's Ctrl+, is a main-window shortcut too, and does nothing while a modal is open.
        on('menu-preferences', () => {
          if (!anyModalOpen()) latest.current.actions.openPreferences();
        }),
        on<AppNotificationPayload>('app-notification', ({ payload }) => {
          info(String(payload?.title ?? ''), payload?.body === undefined ? undefined : String(payload.body));
        }),
      ],
      (failure) => frontendLogger.error('Failed to register menu listeners', { error: String(failure) }),
    );
    return listening.stop;
  }, []);
}
