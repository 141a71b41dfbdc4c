// `useAppActions`: the two app-level actions that views and the palette share.
import { notify, type ToastType } from './toasts';
import { uiStore } from './ui_store';

export interface AppActions {
  openPreferences(): void;
  showToast(message: string, type?: ToastType): void;
}

const appActions: AppActions = {
  openPreferences: () => uiStore.setPreferencesOpen(true),
  showToast: (message, type = 'info') => notify(message, undefined, { type }),
};

export function useAppActions(): AppActions {
  return appActions;
}
