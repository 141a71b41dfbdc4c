// Every command the back end serves, every event it sends and the shell operations the pages call, by name,
// so that a misspelt name is a compile error rather than a "not found" at run time.

export const COMMANDS = [
  'greet',
  'get_device_name',
  'frontend_log',
  'send_native_notification',
  'save_emergency_data',
  'load_emergency_data',
  'cleanup_old_recovery_files',
  'load_app_state',
  'save_app_state',
  'get_last_update_check',
  'set_last_update_check',
  'get_last_modal_shown_date',
  'set_last_modal_shown_date',
  'load_preferences',
  'save_preferences',
  'log_update_check',
  'check_for_updates',
  'toggle_intent_recording',
  'get_intent_recording',
  'set_macro_shortcut',
  'get_macro_by_shortcut',
  'is_shortcut_available',
  'create_run_entry',
  'complete_run_entry',
  'get_run_history',
  'clear_run_history',
  'reset_to_defaults',
  'get_run_stats',
  'load_scheduled_runs',
  'save_scheduled_run',
  'delete_scheduled_run',
  'automation_start',
  'automation_stop',
  'automation_status',
  'move_mouse',
  'left_click',
  'start_recording',
  'stop_recording',
  'play_macro',
  'cancel_playback',
  'start_run',
  'pause_run',
  'resume_run',
  'stop_run',
  'get_run_status',
  'check_permissions',
  'request_accessibility',
  'get_app_diagnostics',
  'reveal_running_app_in_finder',
  'reset_accessibility_permissions',
  'get_automation_status',
  'initialize_automation_engine',
  'restart_automation_engine',
  'show_main_window',
  'close_splash_window',
  'show_mini_player',
  'hide_mini_player',
  'set_mini_player_position',
  'toggle_mini_player',
  'toggle_mini_player_off',
  'get_first_launch_completed',
  'set_first_launch_completed',
  'start_keep_awake',
  'stop_keep_awake',
  'get_keep_awake_status',
] as const;

export type CommandName = (typeof COMMANDS)[number];

export const EVENTS = [
  'run-started',
  'run-countdown-tick',
  'run-macro-started',
  'run-macro-step',
  'run-smart-action',
  'run-macro-finished',
  'run-progress',
  'run-next-macro-tick',
  'run-summary',
  'run-completed',
  'run-error',
  'run-paused',
  'run-resumed',
  'run-stopped',
  'recording_started',
  'recording_stopped',
  'keep-awake-tick',
  'keep-awake-stopped',
  'app-notification',
  'menu-about',
  'menu-check-updates',
  'menu-preferences',
  'menu-toggle-left-sidebar',
  'menu-toggle-right-sidebar',
  'mini-player-toggled-off',
] as const;

export type EventName = (typeof EVENTS)[number];

// Operations of the window shell's facilities; the shell checks each against the window's grants.
export type ShellOperation = `plugin:${string}|${string}`;

export const EVENT_LISTEN: ShellOperation = 'plugin:event|listen';
export const EVENT_UNLISTEN: ShellOperation = 'plugin:event|unlisten';

// Payload of `app-notification`.
export interface AppNotificationPayload {
  title: string;
  body: string;
}

// --- Main window foundation: automation status, permission report, diagnostics ---

// The status object of the engine commands.
export interface AutomationStatus {
  state: string;
  recording: boolean;
  playback: boolean;
  accessibility_enabled: boolean;
  ready: boolean;
  last_error: string | null;
  recorded_event_count: number;
}

// Answer of `check_permissions`.
export interface PermissionReport {
  accessibility: boolean;
  input_monitoring: boolean;
  screen_recording: boolean;
}

// Answer of `get_app_diagnostics`: where the running application lies.
export interface AppDiagnostics {
  bundle_id: string;
  executable_path: string;
  app_bundle_path: string | null;
  accessibility_trusted: boolean;
  is_translocated: boolean;
}
