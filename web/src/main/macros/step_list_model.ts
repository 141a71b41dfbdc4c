// What the step list shows: loop sections, step numbers, the hidden-step count, and the clamps of the step
// editors' number fields. Pure.
import type { MacroStep } from './macro_model';
import {
  MARKER_STEP_TYPES,
  MAX_LOOP_ITERATIONS,
  MINOR_STEP_TYPES,
  loopIdOf,
  loopIterationsOf,
  loopLabelOf,
  type PixelWaitConfig,
} from './steps';

export type StepViewMode = 'simple' | 'detailed';

export interface LoopSection {
  kind: 'loop';
  loopId: string;
  start: MacroStep;
  end: MacroStep;
  inner: MacroStep[];
  label?: string;
  iterations: number;
}

export interface FlatSection {
  kind: 'step';
  step: MacroStep;
}

export type StepSection = LoopSection | FlatSection;

// Loops inside a loop are not grouped again: their markers are rows among the outer loop's inner steps.
export function buildSections(steps: readonly MacroStep[]): StepSection[] {
  const sections: StepSection[] = [];
  for (let index = 0; index < steps.length; index++) {
    const step = steps[index];
    if (step.type === 'loop_start') {
      const loopId = loopIdOf(step) ?? step.id;
      const end = steps.findIndex(
        (other, position) => position > index && other.type === 'loop_end' && loopIdOf(other) === loopId,
      );
      if (end > index) {
        sections.push({
          kind: 'loop',
          loopId,
          start: step,
          end: steps[end],
          inner: steps.slice(index + 1, end),
          label: loopLabelOf(step),
          iterations: loopIterationsOf(step),
        });
        index = end;
        continue;
      }
    }
    sections.push({ kind: 'step', step });
  }
  return sections;
}

export function isShown(step: MacroStep, mode: StepViewMode): boolean {
  return mode === 'detailed' || !MINOR_STEP_TYPES.has(step.type);
}

// Step id -> number, one counter over the sections; shown steps that are not markers are numbered.
export function numberSteps(sections: readonly StepSection[], mode: StepViewMode): Map<string, number> {
  const numbers = new Map<string, number>();
  let counter = 0;
  const visit = (step: MacroStep) => {
    if (isShown(step, mode) && !MARKER_STEP_TYPES.has(step.type)) numbers.set(step.id, ++counter);
  };
  for (const section of sections) {
    if (section.kind === 'loop') section.inner.forEach(visit);
    else visit(section.step);
  }
  return numbers;
}

export function hiddenStepCount(steps: readonly MacroStep[]): number {
  return steps.filter((step) => MINOR_STEP_TYPES.has(step.type)).length;
}

export function hiddenStepLine(count: number): string {
  return `${count} step${count === 1 ? '' : 's'} hidden in simple view`;
}

// Inner steps that a collapsed loop counts in its badge.
export function collapsedStepCount(section: LoopSection, mode: StepViewMode): number {
  return section.inner.filter((step) => isShown(step, mode) && !MARKER_STEP_TYPES.has(step.type)).length;
}

// A number field's entry: null when it does not read as a number (ignored); an emptied field reads as 0.
export function readNumberEntry(text: string): number | null {
  const number = text.trim() === '' ? 0 : Number(text);
  return Number.isFinite(number) ? number : null;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function clampIterations(entry: number): number {
  return clamp(Math.round(entry), 1, MAX_LOOP_ITERATIONS);
}

export type PixelWaitField = 'r' | 'g' | 'b' | 'tolerance' | 'x' | 'y' | 'timeoutSeconds' | 'checkIntervalMs';

// The configuration with one field set from a number entry, clamped as that field requires.
export function withPixelWaitEntry(config: PixelWaitConfig, field: PixelWaitField, entry: number): PixelWaitConfig {
  const color = { ...config.expectedColor };
  switch (field) {
    case 'r':
    case 'g':
    case 'b':
      color[field] = clamp(Math.round(entry), 0, 255);
      return { ...config, expectedColor: color };
    case 'tolerance':
      return { ...config, expectedColor: color, tolerance: clamp(Math.round(entry), 0, 50) };
    case 'x':
    case 'y':
      return { ...config, expectedColor: color, [field]: Math.max(0, Math.round(entry)) };
    case 'timeoutSeconds':
      return { ...config, expectedColor: color, timeoutMs: Math.max(100, Math.round(entry * 1000)) };
    case 'checkIntervalMs':
      return { ...config, expectedColor: color, checkIntervalMs: clamp(Math.round(entry), 50, 5000) };
  }
}

export function colorHex(color: PixelWaitConfig['expectedColor']): string {
  return `#${[color.r, color.g, color.b].map((part) => part.toString(16).padStart(2, '0')).join('').toUpperCase()}`;
}
