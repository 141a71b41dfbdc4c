// The page's four loggers. Records reach the back end whenever the page's command bridge is there (the window
// shell offers no separate page API object, and a crash that leaves no trace in the log helps nobody); the
// console gets them only in a development build.
import { MESSAGE_HANDLER_NAME, invoke } from '../../bridge';
import { backendLogArguments, createLogger, type LogSinks } from './logger';

interface WebKitHost {
  webkit?: { messageHandlers?: Record<string, unknown> };
}

function pageSinks(): LogSinks {
  const bridgePresent = Boolean((globalThis as WebKitHost).webkit?.messageHandlers?.[MESSAGE_HANDLER_NAME]);
  return {
    console: import.meta.env.DEV && import.meta.env.MODE !== 'test' ? console : undefined,
    backend: bridgePresent ? (record) => invoke('frontend_log', backendLogArguments(record)) : undefined,
    now: () => new Date(),
  };
}

export const frontendLogger = createLogger(null, pageSinks);
export const windowLogger = createLogger('window', pageSinks);
export const persistenceLogger = createLogger('persistence', pageSinks);
export const updaterLogger = createLogger('updater', pageSinks);
