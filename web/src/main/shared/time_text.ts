// Time texts of the run settings (HH:MM:SS), the countdown input and the dashboard's small time helpers.
// Pure: no framework, no clock; callers pass what they need.
import { MAX_COUNTDOWN_SECS } from '../../constants';

// "7:0" -> "07:00:00", "123:45:6" -> "12:45:06": each part cut to two characters, then padded.
export function normalizeTimeText(text: string | null | undefined): string {
  if (!text) return '00:00:00';
  const parts = text.split(':');
  return [0, 1, 2].map((index) => (parts[index] ?? '00').slice(0, 2).padStart(2, '0')).join(':');
}

function partNumber(part: string): number {
  const value = Number(part);
  return Number.isFinite(value) ? value : 0;
}

export function timeTextToSeconds(text: string | null | undefined): number {
  const [hours, minutes, seconds] = normalizeTimeText(text).split(':');
  return partNumber(hours) * 3600 + partNumber(minutes) * 60 + partNumber(seconds);
}

// The countdown field: not a number gives 0, otherwise rounded and kept within 0..MAX_COUNTDOWN_SECS.
export function readCountdownInput(value: unknown): number {
  const number = Number(value);
  if (!Number.isFinite(number)) return 0;
  return Math.min(MAX_COUNTDOWN_SECS, Math.max(0, Math.round(number)));
}

// A stored countdown: a finite number (or numeric text) rounded and at least 0, with no upper bound; else 5.
export function readStoredCountdown(value: unknown): number {
  const number = typeof value === 'number' || (typeof value === 'string' && value.trim() !== '') ? Number(value) : NaN;
  if (!Number.isFinite(number)) return 5;
  return Math.max(0, Math.round(number));
}

// "1:30:00" -> 5400, "2:30" -> 150; any other number of parts gives 0; a part that is no number gives NaN.
export function parseDurationText(text: string): number {
  const parts = text.split(':').map((part) => (part.trim() === '' ? 0 : Number(part)));
  if (parts.length === 3) return parts[0] * 3600 + parts[1] * 60 + parts[2];
  if (parts.length === 2) return parts[0] * 60 + parts[1];
  return 0;
}

// "3:05 PM": US English, 12-hour clock, on the page's own clock or, where asked, in UTC. Counted out here rather
// than formatted by Intl: a page's first Intl formatter loads the locale and time-zone tables of every language into
// its web process, megabytes held for the page's life, for one fixed English form.
export function formatClockTime(time: Date | number, timeZone?: 'UTC'): string {
  const date = new Date(time);
  const hours = timeZone === 'UTC' ? date.getUTCHours() : date.getHours();
  const minutes = timeZone === 'UTC' ? date.getUTCMinutes() : date.getMinutes();
  return `${hours % 12 || 12}:${String(minutes).padStart(2, '0')} ${hours < 12 ? 'AM' : 'PM'}`;
}

// "3:05:09 PM" on the page's own clock: for things that may happen twice within a minute.
export function formatClockTimeWithSeconds(time: Date | number): string {
  const date = new Date(time);
  const hours = date.getHours();
  const two = (value: number) => String(value).padStart(2, '0');
  return `${hours % 12 || 12}:${two(date.getMinutes())}:${two(date.getSeconds())} ${hours < 12 ? 'AM' : 'PM'}`;
}

// Elapsed whole seconds as minutes and two-digit seconds: 65 -> "1:05".
export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}
