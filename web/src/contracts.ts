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
  'keep_unsaved_recording',
  'amend_unsaved_recording',
  'take_unsaved_recording',
  'restore_set_aside_recording',
  'discard_set_aside_recording',
  'reveal_recovery_file',
  'answer_quit_request',
  'ask_before_quit',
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
  'recording_stop_requested',
  'recording-progress',
  'playback_started',
  'playback_finished',
  'keep-awake-tick',
  'keep-awake-stopped',
  'app-notification',
  'menu-about',
  'menu-check-updates',
  'menu-preferences',
  'menu-toggle-left-sidebar',
  'menu-toggle-right-sidebar',
  'mini-player-toggled-off',
  'quit-requested',
  'unsaved-steps-safety',
] as const;

export type EventName = (typeof EVENTS)[number];

// Operations of the window shell's facilities; the shell checks each against the window's grants.
export type ShellOperation = `plugin:${string}|${string}`;

export const EVENT_LISTEN: ShellOperation = 'plugin:event|listen';
export const EVENT_UNLISTEN: ShellOperation = 'plugin:event|unlisten';

// How many inputs of each kind a playback did not post: in `run-macro-finished`, in `complete_run_entry` and in
// each `get_run_history` entry. A kind left out counts 0.
export interface NotPlayedCounts {
  clicks: number;
  drags: number;
  keys: number;
  scrolls: number;
}

// Payload of `run-macro-finished`. `fallback` summarises the inputs that did not play, as "1 click and 5 keys did
// not play: 'Tool' is not open, ..."; `notPlayed` counts them by kind. Both are present only when some did not
// play.
export interface RunMacroFinishedPayload {
  macroId: string;
  macroName: string;
  index: number;
  total: number;
  fallback?: string;
  notPlayed?: Partial<NotPlayedCounts>;
}

// Payload of `unsaved-steps-safety`: the unsaved steps can no longer be written (with the system's reason), or
// they can again.
export interface UnsavedStepsSafetyPayload {
  safe: boolean;
  reason?: string;
}

// Payload of `app-notification`.
export interface AppNotificationPayload {
  title: string;
  body: string;
}

// ---- Macro library: the stored records and the recording results as the back end writes them ----

export type ActionCategory = 'window_control' | 'dock' | 'menu' | 'menu_extra' | 'toggle' | 'system' | 'generic';

export interface DetectedActionType {
  category: ActionCategory;
  action: string;
  targetState?: boolean;
}

export interface ElementInfo {
  role?: string | null;
  subrole?: string | null;
  title?: string | null;
  identifier?: string | null;
  appBundleId?: string | null;
  path?: string | null;
  detectedType?: DetectedActionType;
  originalX: number;
  originalY: number;
}

// The top-level window a click went to: its application, its title, where its drawn area began and its class.
export interface WindowInfo {
  appId?: string;
  title?: string;
  x: number;
  y: number;
  windowClass?: string;
  windowType?: string;
  transient?: boolean;
  role?: string;
}

// One recorded input event; `type` is the numeric event type, `time` seconds since the recording started.
export interface MacroEvent {
  time: number;
  type: number;
  x?: number | null;
  y?: number | null;
  clickType?: string | null;
  keyCode?: number | null;
  flags?: unknown;
  scrollDx?: number;
  scrollDy?: number;
  clickCount?: number;
  element?: ElementInfo;
  window?: WindowInfo;
}

export type RecordedStepType =
  | 'keystroke_sequence'
  | 'key_press'
  | 'mouse_click'
  | 'mouse_move'
  | 'scroll'
  | 'wait'
  | 'other';
// The page's own steps, kept in the stored step list beside the recorded ones.
export type PageStepType = 'loop_start' | 'loop_end' | 'pixel_wait';
export type StepType = RecordedStepType | PageStepType;

export interface MacroEventGroup {
  id: string;
  type: StepType;
  summary: string;
  startTime: number;
  endTime: number;
  events: MacroEvent[];
  eventIndices: number[];
  metadata?: Record<string, unknown> | null;
}

export interface MacroRecord {
  id: string;
  name: string;
  colorId: string;
  colorHex: string;
  iconId: string;
  active: boolean;
  order: number;
  rawEvents?: MacroEvent[];
  groupedEvents?: MacroEventGroup[];
  shortcut?: string;
}

export interface RunSettingsRecord {
  runDuration: string;
  interactionInterval: string;
  randomInteractions: boolean;
  notificationsEnabled: boolean;
  countdownSecs: number;
  lastRunTimestamp: number | null;
  nextRunTimestamp: number | null;
}

export interface WindowState {
  width: number;
  height: number;
  x: number;
  y: number;
}

export interface AppStateRecord {
  macros: MacroRecord[];
  settings: RunSettingsRecord;
  window: WindowState | null;
}

// Answer of the recording and engine commands, and payload of `recording_started` / `recording_stopped`.
export interface AutomationResult<Data = Record<string, unknown>> {
  success: boolean;
  message?: string | null;
  error?: string | null;
  data?: Data | null;
}

export interface RecordingStopData {
  events?: MacroEvent[];
  eventCount?: number;
  groupedEvents?: MacroEventGroup[];
  mode?: string;
  stepCount?: number;
}

// Payload of `recording-progress`: how many events the running recording holds so far.
export interface RecordingProgressPayload {
  eventCount: number;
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
