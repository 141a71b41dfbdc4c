// The dashboard's large progress ring: the arc, its time text and its two label lines.
import { RING_CIRCUMFERENCE, RING_RADIUS, RING_SIZE, RING_STROKE, type RingView } from './dashboard_model';

const GRADIENTS: Record<RingView['variant'], [string, string]> = {
  default: ['var(--accent-cyan)', 'var(--accent-blue)'],
  paused: ['#f59e0b', '#d97706'],
  interval: ['#fbbf24', '#d29922'],
  playing: ['#34d399', '#3fb950'],
};

export function ProgressRing({ view }: { view: RingView }) {
  const [from, to] = GRADIENTS[view.variant];
  const center = RING_SIZE / 2;
  return (
    <div
      class={`countdown-ring countdown-ring--${view.variant}${view.glow ? ' countdown-ring--glow' : ''}`}
      data-progress={view.progress.toFixed(3)}
    >
      <svg width={RING_SIZE} height={RING_SIZE} viewBox={`0 0 ${RING_SIZE} ${RING_SIZE}`} aria-hidden="true">
        <defs>
          <linearGradient id="countdown-ring-gradient" x1="0" y1="0" x2="1" y2="1">
            <stop offset="0%" stop-color={from} />
            <stop offset="100%" stop-color={to} />
          </linearGradient>
        </defs>
        <circle class="countdown-ring__track" cx={center} cy={center} r={RING_RADIUS} stroke-width={RING_STROKE} fill="none" />
        <circle
          class="countdown-ring__arc"
          cx={center}
          cy={center}
          r={RING_RADIUS}
          fill="none"
          stroke="url(#countdown-ring-gradient)"
          stroke-width={RING_STROKE}
          stroke-linecap="round"
          stroke-dasharray={RING_CIRCUMFERENCE}
          stroke-dashoffset={view.dashOffset}
          transform={`rotate(-90 ${center} ${center})`}
        />
      </svg>
      <div class="countdown-ring__content">
        <div class="countdown-ring__time">{view.timeText}</div>
        <div class="countdown-ring__label">{view.label}</div>
        {view.subLabel && <div class="countdown-ring__sub">{view.subLabel}</div>}
      </div>
    </div>
  );
}
