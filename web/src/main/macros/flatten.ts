// Turns a macro's steps into one timed event list for playback, expanding every loop. Pure.
import type { MacroEvent, StepType } from '../../contracts';
import { cloneEvent, type MacroStep } from './macro_model';
import { loopIdOf, loopIterationsOf } from './steps';

const MIN_STEP_GAP_SECS = 0.05; // least pause between two placed steps
const MIN_LOOP_SPAN_SECS = 0.1; // least span of a loop body, so that a one-event body still takes time
const LOOP_PAUSE_SECS = 0.5; // pause between loop iterations and after a loop

// Nested loops multiply (999 x 999 x ...): beyond this many events a macro is refused instead of freezing the page.
export const MAX_FLATTENED_EVENTS = 1_000_000;

export class FlattenLimitError extends Error {
  constructor(readonly eventCount: number, readonly limit: number) {
    super(
      `This macro expands to ${Math.round(eventCount).toLocaleString('en-US')} events with its loops, more than the ` +
        `${limit.toLocaleString('en-US')} that can be played at once. Lower its loop counts.`,
    );
    this.name = 'FlattenLimitError';
  }
}

export interface FlattenOptions {
  excludeTypes?: ReadonlySet<StepType>;
  maxEvents?: number;
}

// Index of the loop end that closes the loop start at `start`, or `to` when the loop is never closed.
function loopEndIndex(steps: readonly MacroStep[], start: number, to: number): number {
  const loopId = loopIdOf(steps[start]) ?? steps[start].id;
  for (let index = start + 1; index < to; index++) {
    if (steps[index].type === 'loop_end' && loopIdOf(steps[index]) === loopId) return index;
  }
  return to;
}

function countRange(steps: readonly MacroStep[], from: number, to: number, exclude: ReadonlySet<StepType>): number {
  let count = 0;
  for (let index = from; index < to; index++) {
    const step = steps[index];
    if (step.type === 'loop_start') {
      const end = loopEndIndex(steps, index, to);
      count += loopIterationsOf(step) * countRange(steps, index + 1, end, exclude);
      index = end;
    } else if (step.type !== 'loop_end' && !exclude.has(step.type)) {
      count += step.events?.length ?? 0;
    }
  }
  return count;
}

// How many events `flattenGroups` would place, without placing them.
export function countFlattenedEvents(steps: readonly MacroStep[], options: FlattenOptions = {}): number {
  return countRange(steps, 0, steps.length, options.excludeTypes ?? new Set());
}

function flattenRange(
  steps: readonly MacroStep[],
  from: number,
  to: number,
  exclude: ReadonlySet<StepType>,
  out: MacroEvent[],
): void {
  let cursor = 0;
  let lastEventTime: number | null = null;
  for (let index = from; index < to; index++) {
    const step = steps[index];
    if (step.type === 'loop_start') {
      const end = loopEndIndex(steps, index, to);
      const body: MacroEvent[] = [];
      flattenRange(steps, index + 1, end, exclude, body);
      index = end;
      if (body.length === 0) continue;
      if (lastEventTime !== null) cursor += MIN_STEP_GAP_SECS;
      const bodyStart = body[0].time;
      const span = Math.max(body[body.length - 1].time - bodyStart, MIN_LOOP_SPAN_SECS);
      const iterations = loopIterationsOf(step);
      for (let iteration = 0; iteration < iterations; iteration++) {
        const offset = cursor + iteration * (span + LOOP_PAUSE_SECS) - bodyStart;
        for (const event of body) out.push({ ...cloneEvent(event), time: offset + event.time });
      }
      cursor += iterations * (span + LOOP_PAUSE_SECS);
      lastEventTime = null;
      continue;
    }
    if (step.type === 'loop_end' || exclude.has(step.type)) continue;
    const events = step.events ?? [];
    if (events.length === 0) continue;
    const first = events[0].time;
    const last = events[events.length - 1].time;
    if (lastEventTime !== null) cursor += Math.max(first - lastEventTime, MIN_STEP_GAP_SECS);
    for (const event of events) out.push({ ...cloneEvent(event), time: cursor + (event.time - first) });
    cursor += Math.max(last - first, 0);
    lastEventTime = last;
  }
}

// Copies of the steps' events with `time` rewritten from 0; every other field as recorded. Throws
// FlattenLimitError, before placing anything, when the loops would expand beyond `maxEvents`.
export function flattenGroups(steps: readonly MacroStep[], options: FlattenOptions = {}): MacroEvent[] {
  const exclude = options.excludeTypes ?? new Set<StepType>();
  const limit = options.maxEvents ?? MAX_FLATTENED_EVENTS;
  const count = countRange(steps, 0, steps.length, exclude);
  if (count > limit) throw new FlattenLimitError(count, limit);
  const out: MacroEvent[] = [];
  flattenRange(steps, 0, steps.length, exclude, out);
  return out;
}
