// Catches errors thrown while the view tree below is built, saves a crash record through the back end and shows
// the crash screen instead of the tree. Errors of event handlers and asynchronous work are not its business.
import type { ComponentChildren } from 'preact';
import { Component } from 'preact';
import { TriangleAlert } from 'lucide-preact';
import { invoke } from '../../bridge';
import { frontendLogger } from '../services/page_logger';
import { buildCrashRecord } from './crash_record';

interface Props {
  children?: ComponentChildren;
  // Passed in by tests; the page reloads through the location.
  reload?: () => void;
  now?: () => Date;
}

interface State {
  error: unknown;
  crashed: boolean;
}

export async function saveCrashRecord(error: unknown, componentStack: string | undefined, now: Date): Promise<void> {
  const { filename, data } = buildCrashRecord({
    now,
    url: globalThis.location?.href ?? '',
    userAgent: globalThis.navigator?.userAgent ?? '',
    error,
    componentStack,
  });
  try {
    await invoke('save_emergency_data', { filename, data });
    frontendLogger.info('Crash state saved', { filename, timestamp: data.state.timestamp });
  } catch (failure) {
    frontendLogger.error('Failed to save crash state', { filename, error: String(failure) });
  }
}

export class AppErrorBoundary extends Component<Props, State> {
  state: State = { error: null, crashed: false };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error, crashed: true };
  }

  componentDidCatch(error: unknown, info?: { componentStack?: string }) {
    frontendLogger.error('Application crashed', {
      message: error instanceof Error ? error.message : String(error),
      stack: error instanceof Error ? error.stack : undefined,
    });
    void saveCrashRecord(error, info?.componentStack, (this.props.now ?? (() => new Date()))());
  }

  private tryAgain = () => this.setState({ error: null, crashed: false });

  private reload = () => (this.props.reload ?? (() => globalThis.location.reload()))();

  render() {
    if (!this.state.crashed) return this.props.children;
    return (
      <div class="crash-screen" role="alert">
        <div class="crash-screen__panel">
          <div class="crash-screen__badge">
            <TriangleAlert size={28} aria-hidden="true" />
          </div>
          <h1 class="crash-screen__heading">Something went wrong</h1>
          <p class="crash-screen__text">
            The application encountered an unexpected error. Your data has been saved automatically.
          </p>
          <button type="button" class="button button--primary button--full" onClick={this.reload}>
            Reload Application
          </button>
          <button type="button" class="button button--secondary button--full" onClick={this.tryAgain}>
            Try Again
          </button>
        </div>
      </div>
    );
  }
}
