// The first time a page lays out text in a size or weight it has not used before, the web engine builds that style's
// font: it looks the stack's families up and loads the face with its metrics and glyphs. The stacks name fonts the
// desktop has, so no lookup searches in vain, but the building stays: text that first shows while a run plays (a
// toast, the mini player's progress) would pay it in the run's first frames, beside the steps being shown, and the
// run's start measured slower without this. Laying out a sample of each such style once, while the page is idle,
// pays it up front: the engine caches what it built, and the run's frames find it.

const SAMPLE_TEXT = "0123456789 of Running 'Abc' in 1 seconds...";

export interface WarmupScheduler {
  // Runs the callback once the page has painted and has time to spare.
  later(callback: () => void): void;
}

// The engine has no idle callback here; a pause after the next paint leaves frames and input between the turns.
const PAUSE_MS = 50;
const afterNextPaint: WarmupScheduler = {
  later: (callback) => requestAnimationFrame(() => setTimeout(callback, PAUSE_MS)),
};

// Lays out, one class per idle turn so no frame waits on more than one, a hidden sample of text under each class,
// then takes it away in the same turn: nothing of it is ever painted, read by assistive technology or found by a
// query of the page.
export function warmTextStyles(
  classNames: readonly string[],
  doc: Document = document,
  scheduler: WarmupScheduler = afterNextPaint,
): void {
  const pending = [...classNames];
  const next = () => {
    const className = pending.shift();
    if (className === undefined) return;
    const sample = doc.createElement('span');
    sample.className = className;
    sample.textContent = SAMPLE_TEXT;
    sample.setAttribute('aria-hidden', 'true');
    sample.style.cssText = 'position:absolute;left:-10000px;top:0;visibility:hidden;white-space:nowrap';
    doc.body.appendChild(sample);
    // Reading its width lays it out now, which is when the engine resolves the style's fonts.
    void sample.offsetWidth;
    sample.remove();
    scheduler.later(next);
  };
  scheduler.later(next);
}
