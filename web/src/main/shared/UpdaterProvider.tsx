// The page's update state, shared by the About view, the Updates pane, the update modal and the menu item.
import { createContext, type ComponentChildren } from 'preact';
import { useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { invoke } from '../../bridge';
import { SITE_ADDRESS, UPDATE_ENDPOINT } from '../../constants';
import { updaterLogger } from '../services/page_logger';
import { notify } from '../services/toasts';
import { INITIAL_UPDATE_STATE, createUpdateCheck, siteIsConfigured, utcDateText, type UpdateState } from './update_check';

// Without a maker's site (a reserved example host at build time) no check makes a request and no view offers the
// site's pages: they could only fail.
export const SITE_CONFIGURED = siteIsConfigured(__PELLIQUART_MAKER_SITE__);

export const OPEN_URL = 'plugin:opener|open_url';
export const APP_VERSION = 'plugin:app|version';

export interface Updater {
  state: UpdateState;
  checkForUpdates(options?: { manual?: boolean }): Promise<void>;
  openDownloadPage(): Promise<void>;
  dismissModal(): Promise<void>;
}

const UpdaterContext = createContext<Updater | null>(null);

export function useUpdater(): Updater {
  const updater = useContext(UpdaterContext);
  if (!updater) throw new Error('useUpdater must be used within an UpdaterProvider');
  return updater;
}

export function openSitePage(path: string): Promise<void> {
  return invoke<void>(OPEN_URL, { url: `${SITE_ADDRESS}${path}` }).catch((failure) => {
    updaterLogger.error('Failed to open link', { path, error: String(failure) });
    throw failure;
  });
}

// The endpoint answers through the page's own request; the end-to-end build may point it at a local fixture.
async function requestEndpoint(url: string, signal: AbortSignal) {
  const response = await fetch(url, { method: 'GET', signal });
  return { ok: response.ok, text: await response.text() };
}

export function UpdaterProvider({ children, autoCheckDelayMs = 5000 }: { children?: ComponentChildren; autoCheckDelayMs?: number }) {
  const [state, setState] = useState<UpdateState>(INITIAL_UPDATE_STATE);
  const stateRef = useRef(state);
  const mounted = useRef(true);

  const check = useMemo(
    () =>
      createUpdateCheck({
        endpoint: SITE_CONFIGURED ? UPDATE_ENDPOINT : null,
        request: requestEndpoint,
        invoke: (name, args) => invoke(name, args),
        readVersion: () => invoke<string>(APP_VERSION),
        now: () => new Date(),
        setTimer: (callback, ms) => setTimeout(callback, ms),
        clearTimer: (handle) => clearTimeout(handle as number),
        getState: () => stateRef.current,
        setState: (change) => {
          if (!mounted.current) return;
          stateRef.current = { ...stateRef.current, ...change };
          setState(stateRef.current);
        },
        notify: (title, body, type) => notify(title, body, { type }),
        log: (level, message, data) => updaterLogger[level](message, data),
      }),
    [],
  );

  useEffect(() => {
    mounted.current = true;
    invoke<string>(APP_VERSION).then(
      (version) => {
        if (!mounted.current || typeof version !== 'string') return;
        stateRef.current = { ...stateRef.current, currentVersion: version };
        setState(stateRef.current);
      },
      (failure) => updaterLogger.warn('Failed to read the application version', { error: String(failure) }),
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    const timer = setTimeout(() => void check(false), autoCheckDelayMs);
    return () => clearTimeout(timer);
  }, [state.currentVersion, autoCheckDelayMs, check]);

  const updater = useMemo<Updater>(
    () => ({
      state,
      checkForUpdates: (options) => check(options?.manual ?? false),
      openDownloadPage: async () => {
        try {
          await openSitePage('/download');
          if (mounted.current) {
            stateRef.current = { ...stateRef.current, showModal: false };
            setState(stateRef.current);
          }
        } catch {
          // logged by openSitePage; the modal stays
        }
      },
      dismissModal: async () => {
        try {
          await invoke('set_last_modal_shown_date', { date: utcDateText(new Date()) });
        } catch (failure) {
          updaterLogger.error('Failed to store the update modal date', { error: String(failure) });
        }
        if (mounted.current) {
          stateRef.current = { ...stateRef.current, showModal: false };
          setState(stateRef.current);
        }
      },
    }),
    [state, check],
  );

  return <UpdaterContext.Provider value={updater}>{children}</UpdaterContext.Provider>;
}
