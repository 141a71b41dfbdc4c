// Small step builders for the macro tests.
import type { MacroEvent, StepType } from '../../contracts';
import type { IdSource, MacroStep } from './macro_model';

let counter = 0;

export function step(type: StepType, times: number[], extra: Partial<MacroStep> = {}): MacroStep {
  const id = extra.id ?? `${type}-${++counter}`;
  const events: MacroEvent[] = times.map((time, index) => ({
    time,
    type: 10,
    keyCode: index,
    x: 5,
    y: 6,
    flags: ['shift'],
  }));
  return {
    id,
    type,
    summary: extra.summary ?? id,
    startTime: times[0] ?? 0,
    endTime: times[times.length - 1] ?? 0,
    events,
    eventIndices: times.map((_, index) => index),
    ...extra,
  };
}

export function loopStart(loopId: string, iterations?: number, label?: string): MacroStep {
  const metadata: Record<string, unknown> = { loopId };
  if (iterations !== undefined) metadata.iterations = iterations;
  if (label !== undefined) metadata.label = label;
  return step('loop_start', [], { id: `start-${loopId}`, metadata });
}

export function loopEnd(loopId: string): MacroStep {
  return step('loop_end', [], { id: `end-${loopId}`, metadata: { loopId } });
}

// Ids and times that a test can predict.
export function fixedSource(now = 1_700_000_000_000): IdSource & { ids: number } {
  const source = {
    ids: 0,
    now: () => now,
    random: () => 0.5,
    randomUUID: () => `uuid-${++source.ids}`,
  };
  return source;
}
