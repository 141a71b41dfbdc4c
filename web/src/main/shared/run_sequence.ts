// Works out what the next run plays: which macros can run, in which order, and the entries of the start request.
// Pure: the seed is passed in, nothing is stored here.
import { MAX_MACRO_SLOTS, timeTextToSeconds, type FlattenSteps, type RunnableMacro } from './macro_seam';

// A run request carries every entry's whole event list; beyond this many events in total the request would be tens
// of megabytes of JSON built, sent and parsed in one piece, so such a run is refused with a clear message instead.
export const MAX_RUN_REQUEST_EVENTS = 200_000;

export interface RunSequenceInputs<M extends RunnableMacro> {
  macros: readonly M[];
  runDuration: string;
  interactionInterval: string;
  randomInteractions: boolean;
  ringSeed: number;
}

export interface RunSequence<M extends RunnableMacro> {
  runnableMacros: M[];
  orderedMacros: M[];
  plannedInteractions: number;
  macroSequence: M[];
  displayedMacros: M[];
}

export interface RunMacroInput {
  id: string;
  name: string;
  events: unknown[];
}

function byOrder<M extends RunnableMacro>(macros: readonly M[]): M[] {
  // Array.prototype.sort is stable, so equal orders keep their list order.
  return [...macros].sort((a, b) => a.order - b.order);
}

function hasRawEvents(macro: RunnableMacro): boolean {
  return Array.isArray(macro.rawEvents) && macro.rawEvents.length > 0;
}

// Fisher-Yates driven by a linear congruential generator over doubles, so one seed always gives one order.
export function seededShuffle<T>(list: readonly T[], seed: number): T[] {
  const copy = [...list];
  let r = seed === 0 ? 1 : seed;
  for (let a = copy.length - 1; a >= 1; a--) {
    r = (r * 9301 + 49297) % 233280;
    const i = Math.min(a, Math.max(0, Math.floor((r / 233280) * (a + 1))));
    [copy[a], copy[i]] = [copy[i], copy[a]];
  }
  return copy;
}

export function runIntervalSeconds(interactionInterval: string): number {
  return Math.max(1, timeTextToSeconds(interactionInterval));
}

export function planRunSequence<M extends RunnableMacro>(inputs: RunSequenceInputs<M>): RunSequence<M> {
  const sorted = byOrder(inputs.macros);
  const runnableMacros = sorted.filter((macro) => macro.active && hasRawEvents(macro));
  const duration = timeTextToSeconds(inputs.runDuration);
  const interval = runIntervalSeconds(inputs.interactionInterval);
  const orderedMacros = inputs.randomInteractions ? seededShuffle(runnableMacros, inputs.ringSeed) : runnableMacros;

  let plannedInteractions = 0;
  if (runnableMacros.length > 0) {
    plannedInteractions =
      duration === 0 ? runnableMacros.length : Math.max(runnableMacros.length, Math.round(duration / interval));
  }
  const macroSequence =
    orderedMacros.length === 0
      ? []
      : Array.from({ length: plannedInteractions }, (_, k) => orderedMacros[k % orderedMacros.length]);

  return {
    runnableMacros,
    orderedMacros,
    plannedInteractions,
    macroSequence,
    displayedMacros: sorted.slice(0, MAX_MACRO_SLOTS),
  };
}

// One entry per sequence entry that still has raw events. A macro with steps is sent as its flattened steps, else
// as its raw events; a macro occurring many times is flattened once and its list shared by its entries.
export function buildRunEntries(sequence: readonly RunnableMacro[], flatten: FlattenSteps): RunMacroInput[] {
  const eventsById = new Map<string, unknown[]>();
  const entries: RunMacroInput[] = [];
  for (const macro of sequence) {
    if (!hasRawEvents(macro)) continue;
    let events = eventsById.get(macro.id);
    if (!events) {
      const steps = macro.groupedEvents;
      events = Array.isArray(steps) && steps.length > 0 ? flatten(steps) : (macro.rawEvents as unknown[]);
      eventsById.set(macro.id, events);
    }
    entries.push({ id: macro.id, name: macro.label, events });
  }
  return entries;
}

export function countRequestEvents(entries: readonly RunMacroInput[]): number {
  return entries.reduce((total, entry) => total + entry.events.length, 0);
}

// The refusal's text, or null when the request may be sent.
export function requestSizeRefusal(entries: readonly RunMacroInput[], limit = MAX_RUN_REQUEST_EVENTS): string | null {
  const total = countRequestEvents(entries);
  if (total <= limit) return null;
  const format = (value: number) => value.toLocaleString('en-US');
  return (
    `This run would send ${format(total)} recorded events in ${format(entries.length)} entries; ` +
    `at most ${format(limit)} fit in one run. Lengthen the interval or shorten the run duration.`
  );
}
