// The application menu's About, Check for Updates and Preferences items, and notifications shown as toasts.
import { useEffect, useRef } from 'preact/hooks';
import { invoke, listen, type Unlisten } from '../../bridge';
import type { AppNotificationPayload } from '../../contracts';
import { useUpdater } from '../about/UpdaterProvider';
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
    let disposed = false;
    let unlistens: Unlisten[] = [];
    Promise.all([
      listen('menu-about', () => {
        const version = latest.current.updater.state.currentVersion;
        invoke('plugin:dialog|message', { message: aboutText(version), options: { title: 'About Pelliquart' } }).catch((failure) =>
          frontendLogger.error('Failed to show the About dialog', { error: String(failure) }),
        );
      }),
      listen('menu-check-updates', () => void latest.current.updater.checkForUpdates({ manual: true })),
      listen('menu-preferences', () => latest.current.actions.openPreferences()),
      listen<AppNotificationPayload>('app-notification', ({ payload }) => {
        info(String(payload?.title ?? ''), payload?.body === undefined ? undefined : String(payload.body));
      }),
    ]).then(
      (list) => {
        if (disposed) list.forEach((unlisten) => void unlisten());
        else unlistens = list;
      },
      (failure) => frontendLogger.error('Failed to register menu listeners', { error: String(failure) }),
    );
    return () => {
      disposed = true;
      unlistens.forEach((unlisten) => void unlisten());
    };
  }, []);
}
