// The page's one busy marker as an async operation sees it: set by the operation, and cleared at its end only
// when it still reads that operation's own value.
import { useRef } from 'preact/hooks';
import type { PendingAction } from '../shared/shell_context';

export function usePendingMarker(pendingAction: PendingAction | null, setPendingAction: (action: PendingAction | null) => void) {
  // The marker as this page last set it: a state update shows only at the next render.
  const pending = useRef(pendingAction);
  pending.current = pendingAction;
  const setter = useRef(setPendingAction);
  setter.current = setPendingAction;
  const marker = useRef({
    busy: () => pending.current !== null,
    current: () => pending.current,
    mark: (action: PendingAction) => {
      pending.current = action;
      setter.current(action);
    },
    clear: (action: PendingAction) => {
      if (pending.current !== action) return;
      pending.current = null;
      setter.current(null);
    },
  });
  return marker.current;
}
