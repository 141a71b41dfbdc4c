// The update check of the main page: asks the maker's update endpoint for the latest version, compares it with
// ours, records the outcome in the back end's log and decides whether the update modal shows today. Framework-free:
// the request, the commands, the clock and the toasts are passed in.

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'up-to-date' | 'error';

export interface UpdateState {
  status: UpdateStatus;
  currentVersion: string;
  latestVersion: string | null;
  error: string | null;
  showModal: boolean;
}

export const INITIAL_UPDATE_STATE: UpdateState = {
  status: 'idle',
  currentVersion: '',
  latestVersion: null,
  error: null,
  showModal: false,
};

// A maker's site is configured when the build was given a real host: the names reserved for examples and tests
// never answer, so a build left with one of them has no update check and no site links to offer.
const RESERVED_SITE_SUFFIXES = ['example', 'test', 'invalid', 'localhost'];

export function siteIsConfigured(host: string): boolean {
  const labels = host.toLowerCase().split('.');
  const last = labels[labels.length - 1];
  if (RESERVED_SITE_SUFFIXES.includes(last)) return false;
  // example.com, example.net and example.org are reserved as well.
  return !(labels.length === 2 && labels[0] === 'example' && ['com', 'net', 'org'].includes(last));
}

// What a build without a maker's site says where a check was asked for: it has nowhere to ask, so it asks nothing.
export const NO_UPDATE_SITE = {
  title: 'No update site',
  text: 'This build of Pelliquart has no update site, so it does not check for updates.',
} as const;

// The request gets this long before it counts as failed.
export const UPDATE_REQUEST_TIMEOUT_MS = 15_000;

export function compareVersions(a: string, b: string): number {
  const left = a.split('.');
  const right = b.split('.');
  const part = (parts: string[], index: number) => {
    const value = Number(parts[index]);
    return index < parts.length && parts[index] !== '' && Number.isFinite(value) ? value : 0;
  };
  for (let index = 0; index < Math.max(left.length, right.length); index++) {
    const x = part(left, index);
    const y = part(right, index);
    if (x !== y) return x > y ? 1 : -1;
  }
  return 0;
}

export function utcDateText(now: Date): string {
  return now.toISOString().slice(0, 10);
}

export function failureMessage(failure: unknown, fallback: string): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  return fallback;
}

// The `version` of an endpoint answer, or a thrown message.
export function versionFromAnswer(ok: boolean, body: string): string {
  if (!ok) throw new Error('Failed to check for updates');
  const parsed: unknown = JSON.parse(body);
  const version = parsed && typeof parsed === 'object' ? (parsed as { version?: unknown }).version : undefined;
  if (typeof version !== 'string') throw new Error('Invalid update response');
  return version;
}

export interface UpdateCheckDeps {
  // Null in a build without a maker's site.
  endpoint: string | null;
  // Resolves with the answer's success and body; rejects when the request fails or is aborted.
  request(url: string, signal: AbortSignal): Promise<{ ok: boolean; text: string }>;
  invoke<T>(name: 'log_update_check' | 'get_last_modal_shown_date', args?: Record<string, unknown>): Promise<T>;
  readVersion(): Promise<string>;
  now(): Date;
  setTimer(callback: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  getState(): UpdateState;
  setState(change: Partial<UpdateState>): void;
  notify(title: string, body: string, type: 'success' | 'error' | 'info'): void;
  log(level: 'info' | 'error', message: string, data?: Record<string, unknown>): void;
}

// Returns the check operation; a call while one runs is dropped. Without an endpoint the state stays as it is and
// a user's request is answered with the build's lack of a site.
export function createUpdateCheck(deps: UpdateCheckDeps): (manual?: boolean) => Promise<void> {
  let running = false;
  const endpoint = deps.endpoint;
  return async (manual = false) => {
    if (endpoint === null) {
      if (manual) deps.notify(NO_UPDATE_SITE.title, NO_UPDATE_SITE.text, 'info');
      return;
    }
    if (running) return;
    running = true;
    deps.setState({ status: 'checking', error: null });
    deps.log('info', 'Checking for updates', { manual });
    try {
      const controller = new AbortController();
      const timer = deps.setTimer(() => controller.abort(), UPDATE_REQUEST_TIMEOUT_MS);
      let latest: string;
      try {
        const answer = await deps.request(endpoint, controller.signal).catch((failure: unknown) => {
          if (controller.signal.aborted) throw new Error('The update server did not answer in time');
          throw failure;
        });
        latest = versionFromAnswer(answer.ok, answer.text);
      } finally {
        deps.clearTimer(timer);
      }
      let current = deps.getState().currentVersion;
      if (!current) current = await deps.readVersion().catch(() => '');
      if (!current) current = '0.0.0';
      const hasUpdate = compareVersions(latest, current) === 1;
      await deps.invoke('log_update_check', { currentVersion: current, latestVersion: latest, hasUpdate, manual });
      if (hasUpdate) {
        let show = true;
        if (!manual) {
          const today = utcDateText(deps.now());
          show = await deps.invoke<string | null>('get_last_modal_shown_date').then(
            (shown) => shown !== today,
            () => true,
          );
        }
        deps.setState({ status: 'available', latestVersion: latest, showModal: show });
      } else {
        deps.setState({ status: 'up-to-date', latestVersion: latest });
        if (manual) deps.notify("You're up to date", `Running version ${current}`, 'success');
      }
      deps.log('info', 'Update check finished', { current, latest, hasUpdate });
    } catch (failure) {
      const message = failureMessage(failure, 'Unknown updater error');
      deps.log('error', 'Update check failed', { error: message });
      deps.setState({ status: 'error', error: message });
      if (manual) deps.notify("Couldn't check for updates", 'Try again later.', 'error');
    } finally {
      running = false;
    }
  };
}
