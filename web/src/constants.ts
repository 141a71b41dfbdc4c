// Values shared by the pages: timings, bounds of the settings views, the maker's site and the logo.
import logoSvg from './assets/logo.svg?raw';

export const SPLASH_STEP_MS = 80; // pause after each step of the splash progress bar
export const SPLASH_CLOSE_DELAY_MS = 300; // between showing the main window and closing the splash window
export const SCHEDULER_TICK_MS = 30000;
export const COPIED_FEEDBACK_MS = 2000;
export const MAX_COUNTDOWN_SECS = 600;
export const SEQUENCE_ROW_SIZE = 10;
export const SEQUENCE_VISIBLE_ROWS = 3;
export const MOVEMENT_INTERVAL_MIN_SECS = 30;
export const MOVEMENT_INTERVAL_MAX_SECS = 120;
export const MOVEMENT_DISTANCE_MIN_PX = 1;
export const MOVEMENT_DISTANCE_MAX_PX = 5;
export const CUSTOM_DURATION_MAX_MINUTES = 1440;

// The logo is also served as /favicon.svg.
export const LOGO_DATA_URL = `data:image/svg+xml,${encodeURIComponent(logoSvg.trim())}`;

// The maker's site, without a trailing slash; the page's security policy allows requests to it.
export const SITE_ADDRESS = `https://${__PELLIQUART_MAKER_SITE__}`;
export const UPDATE_ENDPOINT = `${SITE_ADDRESS}/api/updates/check`;

// The publisher the application's configuration names (its authors); the About view credits it.
export const PUBLISHER = __PELLIQUART_PUBLISHER__;
