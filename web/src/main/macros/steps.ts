// The step types the page knows and the page's own steps: loop markers, pixel waits and the fallback step that
// wraps a recording which came without steps. Pure: time and randomness come from the caller.
import type { MacroEvent, StepType } from '../../contracts';
import { cloneEvents, type IdSource, type MacroStep } from './macro_model';

// Left out of a test playback and hidden in the simple step view.
export const MINOR_STEP_TYPES: ReadonlySet<StepType> = new Set<StepType>(['mouse_move', 'scroll', 'other']);
// Steps that get no step number.
export const MARKER_STEP_TYPES: ReadonlySet<StepType> = new Set<StepType>(['loop_start', 'loop_end', 'pixel_wait']);

export const MAX_LOOP_ITERATIONS = 999;
export const MAX_LOOP_LABEL_LENGTH = 32;

export interface PixelWaitConfig {
  x: number;
  y: number;
  expectedColor: { r: number; g: number; b: number };
  tolerance: number;
  timeoutMs: number;
  checkIntervalMs: number;
}

export const DEFAULT_PIXEL_WAIT: PixelWaitConfig = {
  x: 0,
  y: 0,
  expectedColor: { r: 255, g: 255, b: 255 },
  tolerance: 10,
  timeoutMs: 5000,
  checkIntervalMs: 100,
};

function randomText(random: () => number, length: number, radix: number): string {
  let text = '';
  for (let index = 0; index < length; index++) text += Math.floor(random() * radix).toString(radix);
  return text;
}

export function newStepId(source: IdSource): string {
  return source.randomUUID?.() ?? `group-${source.now()}-${randomText(source.random, 6, 36)}`;
}

export function loopStartSummary(iterations: number, label?: string): string {
  return label ? `Loop Start: ${label} (${iterations}x)` : `Loop Start (${iterations}x)`;
}

export function pixelWaitSummary(config: Pick<PixelWaitConfig, 'x' | 'y'>): string {
  return `Pixel Wait at (${config.x}, ${config.y})`;
}

// The two markers of a new loop, sharing one loop id.
export function makeLoopMarkers(
  iterations: number,
  label: string | undefined,
  source: IdSource,
): [MacroStep, MacroStep] {
  const time = source.now();
  const loopId = newStepId(source);
  const metadata: Record<string, unknown> = { loopId, iterations };
  if (label) metadata.label = label;
  const marker = () => ({ startTime: time, endTime: time, events: [], eventIndices: [] });
  return [
    { id: newStepId(source), type: 'loop_start', summary: loopStartSummary(iterations, label), ...marker(), metadata },
    { id: newStepId(source), type: 'loop_end', summary: 'Loop End', ...marker(), metadata: { loopId } },
  ];
}

export function makePixelWaitStep(source: IdSource): MacroStep {
  const time = source.now();
  const pixelWaitConfig = { ...DEFAULT_PIXEL_WAIT, expectedColor: { ...DEFAULT_PIXEL_WAIT.expectedColor } };
  return {
    id: newStepId(source),
    type: 'pixel_wait',
    summary: pixelWaitSummary(pixelWaitConfig),
    startTime: time,
    endTime: time,
    events: [],
    eventIndices: [],
    metadata: { pixelWaitConfig },
  };
}

// One step of type other over a raw event list that came without steps; none for an empty list.
export function singleStepFallback(events: readonly MacroEvent[], source: IdSource): MacroStep[] {
  if (events.length === 0) return [];
  const startTime = events[0].time ?? 0;
  return [
    {
      id: `group-${source.now()}-${randomText(source.random, 8, 16)}`,
      type: 'other',
      summary: `${events.length} ${events.length === 1 ? 'step' : 'steps'}`,
      startTime,
      endTime: events[events.length - 1].time ?? startTime,
      events: cloneEvents(events),
      eventIndices: events.map((_, index) => index),
    },
  ];
}

export function loopIdOf(step: MacroStep): string | undefined {
  const loopId = step.metadata?.loopId;
  return typeof loopId === 'string' ? loopId : undefined;
}

// A loop's iteration count as stored: 1 when absent; never negative or fractional, whatever the store held.
export function loopIterationsOf(step: MacroStep): number {
  const value = step.metadata?.iterations;
  if (value === undefined || value === null) return 1;
  const number = Number(value);
  return Number.isFinite(number) ? Math.max(0, Math.floor(number)) : 1;
}

export function loopLabelOf(step: MacroStep): string | undefined {
  const label = step.metadata?.label;
  return typeof label === 'string' && label !== '' ? label : undefined;
}
