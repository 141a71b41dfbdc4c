// The planned run, recomputed from the library and the run settings; draws a new shuffle seed at the moments
// the order may change, so the dashboard always shows the order the next run sends.
import { useEffect, useMemo } from 'preact/hooks';
import type { RunnableMacro } from './macro_seam';
import { planRunSequence, type RunSequence } from './run_sequence';

export interface RunSequenceHookInputs<M extends RunnableMacro> {
  macros: readonly M[];
  runDuration: string;
  interactionInterval: string;
  randomInteractions: boolean;
  ringSeed: number;
  setRingSeed(seed: number): void;
  random?: () => number;
}

export function useRunSequence<M extends RunnableMacro>(inputs: RunSequenceHookInputs<M>): RunSequence<M> {
  const { macros, runDuration, interactionInterval, randomInteractions, ringSeed } = inputs;
  const plan = useMemo(
    () => planRunSequence({ macros, runDuration, interactionInterval, randomInteractions, ringSeed }),
    [macros, runDuration, interactionInterval, randomInteractions, ringSeed],
  );
  const runnableCount = plan.runnableMacros.length;
  const sequenceLength = plan.macroSequence.length;
  useEffect(() => {
    if (randomInteractions) inputs.setRingSeed((inputs.random ?? Math.random)());
    // Only these changes redraw the seed; a new seed itself must not.
  }, [randomInteractions, runnableCount, sequenceLength]);
  return plan;
}
