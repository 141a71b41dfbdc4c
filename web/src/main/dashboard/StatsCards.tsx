// The two statistics cards with their small charts; a chart draws whatever series it is given, none for now.
import { useDrawnCardFrame } from '../components/drawn_card_frame';

export function StatsCards({ totalRuns, successRate }: { totalRuns: number; successRate: number }) {
  const runsCard = useDrawnCardFrame<HTMLDivElement>();
  const rateCard = useDrawnCardFrame<HTMLDivElement>();
  return (
    <section class="dashboard-stats">
      <h3>Analytics</h3>
      <div class="dashboard-stats__cards">
        <div ref={runsCard} class="glass-card dashboard-stat">
          <div class="dashboard-stat__label">Total Runs</div>
          <div class="dashboard-stat__value" data-testid="total-runs">
            {totalRuns}
          </div>
          <BarChart series={[]} />
        </div>
        <div ref={rateCard} class="glass-card dashboard-stat">
          <div class="dashboard-stat__label">Success Rate</div>
          <div class="dashboard-stat__value">{`${successRate}%`}</div>
          <AreaChart series={[]} />
        </div>
      </div>
    </section>
  );
}

const CHART_WIDTH = 160;
const CHART_HEIGHT = 40;

function BarChart({ series }: { series: number[] }) {
  const max = Math.max(1, ...series);
  const step = series.length > 0 ? CHART_WIDTH / series.length : 0;
  return (
    <svg class="dashboard-stat__chart" viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`} aria-hidden="true">
      <defs>
        <linearGradient id="stat-bar-fill" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0%" stop-color="#636BFF" stop-opacity="1" />
          <stop offset="100%" stop-color="#636BFF" stop-opacity="0.6" />
        </linearGradient>
      </defs>
      {series.map((value, index) => {
        const height = (value / max) * CHART_HEIGHT;
        return <rect key={index} x={index * step + (step - 6) / 2} y={CHART_HEIGHT - height} width={6} height={height} rx={2} fill="url(#stat-bar-fill)" />;
      })}
    </svg>
  );
}

function AreaChart({ series }: { series: number[] }) {
  const points = series.map((value, index) => [
    series.length > 1 ? (index / (series.length - 1)) * CHART_WIDTH : 0,
    CHART_HEIGHT - (Math.min(100, Math.max(0, value)) / 100) * CHART_HEIGHT,
  ]);
  const line = points.map(([x, y]) => `${x},${y}`).join(' ');
  return (
    <svg class="dashboard-stat__chart" viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`} aria-hidden="true">
      <defs>
        <linearGradient id="stat-area-fill" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0%" stop-color="#3DFFC5" stop-opacity="0.4" />
          <stop offset="100%" stop-color="#3DFFC5" stop-opacity="0" />
        </linearGradient>
      </defs>
      {points.length > 1 && (
        <>
          <polygon points={`0,${CHART_HEIGHT} ${line} ${CHART_WIDTH},${CHART_HEIGHT}`} fill="url(#stat-area-fill)" />
          <polyline points={line} fill="none" stroke="#3DFFC5" stroke-width={2} />
        </>
      )}
    </svg>
  );
}
