// The palette's built-in entries, registered once per page load.
import { Bell, PanelLeft, PanelRight, Settings } from 'lucide-preact';
import { invoke } from '../../bridge';
import { success } from '../services/toasts';
import { uiStore, type UiStore } from '../services/ui_store';
import type { CommandContext, CommandEntry } from './command_registry';

type WindowCall = (operation: `plugin:window|${string}`, args?: Record<string, unknown>) => Promise<unknown>;

function windowEntry(
  call: WindowCall,
  entry: Omit<CommandEntry, 'execute'>,
  operation: `plugin:window|${string}`,
  failurePrefix: string,
  args?: Record<string, unknown>,
): CommandEntry {
  return {
    ...entry,
    async execute(context: CommandContext) {
      try {
        await call(operation, args);
      } catch (failure) {
        context.showToast(`${failurePrefix}${failure instanceof Error ? failure.message : 'Unknown error'}`, 'error');
      }
    },
  };
}

export function builtInCommands(store: UiStore = uiStore, call: WindowCall = (operation, args) => invoke(operation, args)): CommandEntry[] {
  const state = () => store.getState();
  return [
    {
      id: 'show-left-sidebar',
      label: 'Show Left Sidebar',
      description: 'Show the left sidebar',
      group: 'navigation',
      shortcut: 'Ctrl+1',
      icon: PanelLeft,
      execute: () => store.setLeftSidebarVisible(true),
      isAvailable: () => !state().leftSidebarVisible,
    },
    {
      id: 'hide-left-sidebar',
      label: 'Hide Left Sidebar',
      description: 'Hide the left sidebar',
      group: 'navigation',
      shortcut: 'Ctrl+1',
      icon: PanelLeft,
      execute: () => store.setLeftSidebarVisible(false),
      isAvailable: () => state().leftSidebarVisible,
    },
    {
      id: 'show-right-sidebar',
      label: 'Show Right Sidebar',
      description: 'Show the right sidebar',
      group: 'navigation',
      shortcut: 'Ctrl+2',
      icon: PanelRight,
      execute: () => store.setRightSidebarVisible(true),
      isAvailable: () => !state().rightSidebarVisible,
    },
    {
      id: 'hide-right-sidebar',
      label: 'Hide Right Sidebar',
      description: 'Hide the right sidebar',
      group: 'navigation',
      shortcut: 'Ctrl+2',
      icon: PanelRight,
      execute: () => store.setRightSidebarVisible(false),
      isAvailable: () => state().rightSidebarVisible,
    },
    {
      id: 'open-preferences',
      label: 'Open Preferences',
      description: 'Open the application preferences',
      group: 'settings',
      shortcut: 'Ctrl+,',
      icon: Settings,
      execute: (context) => context.openPreferences(),
    },
    windowEntry(call, { id: 'window-close', label: 'Close Window', description: 'Close the current window', shortcut: 'Ctrl+W' }, 'plugin:window|close', 'Failed to close window: '),
    windowEntry(call, { id: 'window-minimize', label: 'Minimize Window', description: 'Minimize the current window', shortcut: 'Ctrl+M' }, 'plugin:window|minimize', 'Failed to minimize window: '),
    windowEntry(call, { id: 'window-toggle-maximize', label: 'Toggle Maximize', description: 'Toggle window maximize state' }, 'plugin:window|toggle_maximize', 'Failed to toggle maximize: '),
    windowEntry(call, { id: 'window-fullscreen', label: 'Enter Fullscreen', description: 'Enter fullscreen mode', shortcut: 'F11' }, 'plugin:window|set_fullscreen', 'Failed to enter fullscreen: ', { value: true }),
    windowEntry(call, { id: 'window-exit-fullscreen', label: 'Exit Fullscreen', description: 'Exit fullscreen mode', shortcut: 'Escape' }, 'plugin:window|set_fullscreen', 'Failed to exit fullscreen: ', { value: false }),
    {
      id: 'notification.test-toast',
      label: 'Test Toast Notification',
      description: 'Show a test toast notification',
      group: 'debug',
      icon: Bell,
      execute: () => success('Test Toast', 'This is a test notification'),
    },
  ];
}

