// The planned run as a grid of dots, one per interval of the run duration, coloured by each entry's state. Only
// the dots that fit the grid's box are drawn; the rest are counted.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { formatClockTime, MacroIconGlyph, type RunnableMacro } from '../shared/macro_seam';
import type { RunPhase } from '../shared/run_state';
import { dotStatus, dotTime, fitDots } from './dashboard_model';
import { useClockText } from './useClockText';

export interface SequenceDotGridProps {
  sequence: readonly RunnableMacro[];
  count: number;
  intervalSecs: number;
  runState: RunPhase;
  runIterationsCompleted: number;
  macroActive: boolean;
  elapsedSecs: number;
  now: () => number;
}

const TOOLTIP_DELAY_MS = 100;
const TOOLTIP_OFFSET_PX = 66;

// Centred on the dot, TOOLTIP_OFFSET_PX above its top edge, in window coordinates.
function tooltipPlace(dot: HTMLElement): { left: number; top: number } {
  const rect = dot.getBoundingClientRect();
  return { left: rect.left + rect.width / 2, top: rect.top - TOOLTIP_OFFSET_PX };
}

export function SequenceDotGrid(props: SequenceDotGridProps) {
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [tooltip, setTooltip] = useState<{ index: number; left: number; top: number } | null>(null);
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const hoveredDot = useRef<HTMLElement | null>(null);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    // The observer reports the box once as it starts watching: the same size keeps the state, and the grid is not
    // rendered again for it.
    const measure = () => {
      const width = element.clientWidth;
      const height = element.clientHeight;
      setSize((current) => (current?.width === width && current.height === height ? current : { width, height }));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // The tooltip stays over its dot when the page scrolls or the window changes size.
  const shownIndex = tooltip?.index ?? null;
  useEffect(() => {
    if (shownIndex === null) return;
    const follow = () => {
      const dot = hoveredDot.current;
      if (!dot?.isConnected) return setTooltip(null);
      setTooltip({ index: shownIndex, ...tooltipPlace(dot) });
    };
    window.addEventListener('scroll', follow, true);
    window.addEventListener('resize', follow);
    return () => {
      window.removeEventListener('scroll', follow, true);
      window.removeEventListener('resize', follow);
    };
  }, [shownIndex]);
  useEffect(() => () => clearTimeout(hoverTimer.current ?? undefined), []);

  const { sequence, count } = props;
  let body;
  if (sequence.length === 0) body = <div class="sequence-dots__empty">No macros in sequence</div>;
  else if (count === 0) body = <div class="sequence-dots__empty">Invalid duration or interval</div>;
  else {
    // Until the box is measured nothing is drawn, so a long plan never puts thousands of dots on the page.
    const { shown, rest } = size ? fitDots(count, size.width, size.height) : { shown: 0, rest: 0 };
    const dots = [];
    for (let index = 0; index < shown; index++) {
      const macro = sequence[index % sequence.length];
      const status = dotStatus(index, props.runState, props.runIterationsCompleted, props.macroActive);
      dots.push(
        <span
          key={index}
          class={`sequence-dot sequence-dot--${status}`}
          data-status={status}
          style={status === 'pending' ? { background: macro.accent } : undefined}
          onMouseEnter={(event) => {
            const dot = event.currentTarget as HTMLElement;
            hoveredDot.current = dot;
            clearTimeout(hoverTimer.current ?? undefined);
            hoverTimer.current = setTimeout(() => setTooltip({ index, ...tooltipPlace(dot) }), TOOLTIP_DELAY_MS);
          }}
          onMouseLeave={() => {
            clearTimeout(hoverTimer.current ?? undefined);
            hoveredDot.current = null;
            setTooltip(null);
          }}
        />,
      );
    }
    body = (
      <>
        {dots}
        {rest > 0 && <span class="sequence-dots__more">{`+${rest} more`}</span>}
      </>
    );
  }

  const hovered = tooltip && sequence.length > 0 ? sequence[tooltip.index % sequence.length] : null;
  return (
    <div class="sequence-dots" ref={box}>
      {body}
      {tooltip && hovered && (
        <div class="sequence-dots__tooltip" style={{ left: `${tooltip.left}px`, top: `${tooltip.top}px` }}>
          <span class="sequence-dots__tooltip-icon" style={{ background: hovered.accent }}>
            <MacroIconGlyph iconId={hovered.iconId} size={14} />
          </span>
          <span class="sequence-dots__tooltip-label">{hovered.label}</span>
          <DotTime index={tooltip.index} {...props} />
        </div>
      )}
    </div>
  );
}

// When the hovered dot's entry plays, following the wall clock while the tooltip shows.
function DotTime(props: SequenceDotGridProps & { index: number }) {
  const { index, intervalSecs, runState, elapsedSecs } = props;
  const time = useClockText(
    (now) => formatClockTime(new Date(dotTime(index, intervalSecs, runState, elapsedSecs, now))),
    props.now,
  );
  return <span class="sequence-dots__tooltip-time">{time}</span>;
}
