// The main page's logger: records go to the console in a development build and, for info and above, to the
// back end's log. A logger call never fails and never waits.

export type LogLevel = 'trace' | 'debug' | 'info' | 'warn' | 'error';
export type LogContext = Record<string, unknown>;

export interface LogRecord {
  level: LogLevel;
  message: string;
  timestamp: Date;
  namespace: string | null;
  context?: LogContext;
}

export interface LogSinks {
  // Present only in a development build.
  console?: Pick<Console, 'debug' | 'info' | 'warn' | 'error'>;
  // Present only where the page can reach the back end.
  backend?: (record: LogRecord) => Promise<unknown>;
  now: () => Date;
}

export interface Logger {
  trace(message: string, context?: LogContext): void;
  debug(message: string, context?: LogContext): void;
  info(message: string, context?: LogContext): void;
  warn(message: string, context?: LogContext): void;
  error(message: string, context?: LogContext): void;
}

const FORWARDED_LEVELS: ReadonlySet<LogLevel> = new Set(['info', 'warn', 'error']);

export function consolePrefix(record: LogRecord): string {
  const namespace = record.namespace ? `[${record.namespace.toUpperCase()}]` : '';
  return `[${record.timestamp.toISOString()}] ${namespace} [${record.level.toUpperCase()}]`;
}

export function createLogger(namespace: string | null, sinks: () => LogSinks): Logger {
  const write = (level: LogLevel, message: string, context?: LogContext) => {
    try {
      const { console: out, backend, now } = sinks();
      const record: LogRecord = { level, message, timestamp: now(), namespace, context };
      if (out) {
        const method = level === 'trace' || level === 'debug' ? 'debug' : level;
        const parts: unknown[] = [consolePrefix(record), message];
        if (context !== undefined) parts.push(context);
        out[method](...parts);
      }
      if (backend && FORWARDED_LEVELS.has(level)) {
        backend(record).catch((error: unknown) => {
          (out ?? console).warn('Failed to send log to backend:', error);
        });
      }
    } catch {
      // Logging must never break its caller.
    }
  };
  return {
    trace: (message, context) => write('trace', message, context),
    debug: (message, context) => write('debug', message, context),
    info: (message, context) => write('info', message, context),
    warn: (message, context) => write('warn', message, context),
    error: (message, context) => write('error', message, context),
  };
}

// The arguments of `frontend_log` for one record.
export function backendLogArguments(record: LogRecord): Record<string, unknown> {
  return {
    level: record.level,
    message: record.message,
    namespace: record.namespace,
    timestamp: record.timestamp.toISOString(),
    context: record.context ?? null,
  };
}
