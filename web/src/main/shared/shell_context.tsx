// What `AppShell` shares with the views and dialogs it hosts: the shown view, the single busy marker and the
// engine status checks. Views read it through `useShell`.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { AutomationStatus } from '../../contracts';
import type { PendingAction } from './run_state';

export const VIEW_IDS = ['home', 'macros', 'schedule', 'activity', 'keep-awake', 'about'] as const;
export type ViewId = (typeof VIEW_IDS)[number];

// The busy marker names the same actions that the run state guards.
export type { PendingAction } from './run_state';

export interface ShellState {
  activePage: ViewId;
  navigate(view: ViewId): void;
  pendingAction: PendingAction | null;
  setPendingAction(action: PendingAction | null): void;
  needsPermissions: boolean;
  checkStatus(): Promise<AutomationStatus | null>;
}

export const ShellContext = createContext<ShellState | null>(null);

export function useShell(): ShellState {
  const state = useContext(ShellContext);
  if (!state) throw new Error('useShell must be used within AppShell');
  return state;
}

// Derived flags of the busy marker.
export function busyFlags(pendingAction: PendingAction | null) {
  return {
    busy: pendingAction !== null,
    recordingBusy: pendingAction === 'record-start' || pendingAction === 'record-stop',
    testingBusy: pendingAction === 'test-macro',
  };
}
