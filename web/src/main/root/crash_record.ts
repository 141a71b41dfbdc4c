// The record a render crash leaves in the recovery folder, so a crash can be looked at after the fact. The
// moment, the page's address and the user-agent text are passed in.

export interface CrashRecord {
  timestamp: number;
  state: { url: string; userAgent: string; timestamp: string };
  crashInfo: { error: string; stack: string; componentStack?: string };
  userAgent: string;
  url: string;
}

export const NO_STACK_TEXT = 'No stack trace available';

export function crashFileName(timestampMs: number): string {
  return `crash-${timestampMs}`;
}

function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    return String(error);
  } catch {
    return 'Unknown error';
  }
}

function errorStack(error: unknown): string {
  const stack = error instanceof Error ? error.stack : undefined;
  return typeof stack === 'string' && stack.length > 0 ? stack : NO_STACK_TEXT;
}

export function buildCrashRecord(input: {
  now: Date;
  url: string;
  userAgent: string;
  error: unknown;
  componentStack?: string | null;
}): { filename: string; data: CrashRecord } {
  const timestamp = input.now.getTime();
  const crashInfo: CrashRecord['crashInfo'] = { error: errorMessage(input.error), stack: errorStack(input.error) };
  if (input.componentStack) crashInfo.componentStack = input.componentStack;
  return {
    filename: crashFileName(timestamp),
    data: {
      timestamp,
      state: { url: input.url, userAgent: input.userAgent, timestamp: input.now.toISOString() },
      crashInfo,
      userAgent: input.userAgent,
      url: input.url,
    },
  };
}
