// The `ui-store`: window-level flags of the main page, in page memory only. It outlives the view tree (an error
// boundary's retry keeps it) and is emptied by a reload.
import { useEffect, useState } from 'preact/hooks';

export type PreferencesPane = string;

export interface UiState {
  leftSidebarVisible: boolean;
  rightSidebarVisible: boolean;
  commandPaletteOpen: boolean;
  preferencesOpen: boolean;
  preferencesPane: PreferencesPane;
  sidebarExpanded: boolean;
}

export const UI_DEFAULTS: UiState = {
  leftSidebarVisible: true,
  rightSidebarVisible: true,
  commandPaletteOpen: false,
  preferencesOpen: false,
  preferencesPane: 'general',
  sidebarExpanded: true,
};

export interface UiActions {
  setLeftSidebarVisible(visible: boolean): void;
  setRightSidebarVisible(visible: boolean): void;
  toggleLeftSidebar(): void;
  toggleRightSidebar(): void;
  setCommandPaletteOpen(open: boolean): void;
  toggleCommandPalette(): void;
  setPreferencesOpen(open: boolean): void;
  togglePreferences(): void;
  setPreferencesPane(pane: PreferencesPane): void;
  toggleSidebar(): void;
  setSidebarExpanded(expanded: boolean): void;
}

export interface UiStore extends UiActions {
  getState(): UiState;
  subscribe(listener: () => void): () => void;
}

export function createUiStore(initial: UiState = UI_DEFAULTS): UiStore {
  let state = { ...initial };
  const listeners = new Set<() => void>();
  const update = (change: Partial<UiState>) => {
    state = { ...state, ...change };
    for (const listener of [...listeners]) listener();
  };
  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setLeftSidebarVisible: (visible) => update({ leftSidebarVisible: visible }),
    setRightSidebarVisible: (visible) => update({ rightSidebarVisible: visible }),
    toggleLeftSidebar: () => update({ leftSidebarVisible: !state.leftSidebarVisible }),
    toggleRightSidebar: () => update({ rightSidebarVisible: !state.rightSidebarVisible }),
    setCommandPaletteOpen: (open) => update({ commandPaletteOpen: open }),
    toggleCommandPalette: () => update({ commandPaletteOpen: !state.commandPaletteOpen }),
    setPreferencesOpen: (open) => update({ preferencesOpen: open }),
    togglePreferences: () => update({ preferencesOpen: !state.preferencesOpen }),
    setPreferencesPane: (pane) => update({ preferencesPane: pane }),
    toggleSidebar: () => update({ sidebarExpanded: !state.sidebarExpanded }),
    setSidebarExpanded: (expanded) => update({ sidebarExpanded: expanded }),
  };
}

export const uiStore = createUiStore();

// The chosen part of the store's state; the component renders again when that part changes.
export function useUiStore<T>(select: (state: UiState) => T, store: UiStore = uiStore): T {
  const [value, setValue] = useState(() => select(store.getState()));
  useEffect(() => {
    const refresh = () => setValue(() => select(store.getState()));
    refresh();
    return store.subscribe(refresh);
    // A selector means the same at every render, so a new function each time must not subscribe again.
  }, [store]);
  return value;
}
