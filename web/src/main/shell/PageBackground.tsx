// The window's background: the dark base with its four soft corner glows, drawn once into a canvas that the window
// stretches to its size. Every repaint of the window paints its background again, and on the CPU four radial
// gradients evaluated per pixel cost as much as the rest of a run's start together; the canvas is copied instead.
// The glows change by less than a level of colour over several pixels, so the canvas holds them at a quarter of the
// window's resolution and the smoothing of the stretch gives back the same picture, in a sixteenth of the memory.
// Until the canvas is drawn (or where it cannot be) the page's own gradients show, the same picture.
import { useLayoutEffect, useRef } from 'preact/hooks';

// The page's gradients, bottom layer first, as the root element and the background layer above it declare them
// (page.css): centre corner, colour, alpha at the centre, where it has faded out (share of the farthest corner).
export const GLOWS = [
  { corner: 'bottom-right', rgb: '6, 182, 212', alpha: 0.14, fadedAt: 0.52 },
  { corner: 'top-left', rgb: '147, 51, 234', alpha: 0.18, fadedAt: 0.55 },
  { corner: 'bottom-right', rgb: '163, 113, 247', alpha: 0x14 / 255, fadedAt: 0.45 },
  { corner: 'top-left', rgb: '99, 107, 255', alpha: 0x14 / 255, fadedAt: 0.45 },
] as const;
const BASE = '#050507';
const DRAWN_CLASS = 'page-background--drawn';
const RESOLUTION = 1 / 4;

export function drawPageBackground(context: CanvasRenderingContext2D, width: number, height: number): void {
  context.fillStyle = BASE;
  context.fillRect(0, 0, width, height);
  const farthestCorner = Math.hypot(width, height);
  for (const glow of GLOWS) {
    const [x, y] = glow.corner === 'top-left' ? [0, 0] : [width, height];
    const gradient = context.createRadialGradient(x, y, 0, x, y, farthestCorner);
    // The colour fades to its own transparent form, as a CSS gradient to `transparent` does (it mixes premultiplied).
    gradient.addColorStop(0, `rgba(${glow.rgb}, ${glow.alpha})`);
    gradient.addColorStop(glow.fadedAt, `rgba(${glow.rgb}, 0)`);
    context.fillStyle = gradient;
    context.fillRect(0, 0, width, height);
  }
}

export function PageBackground() {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext('2d');
    if (!canvas || !context) return;
    const root = document.documentElement;
    const draw = () => {
      const width = root.clientWidth;
      const height = root.clientHeight;
      if (width === 0 || height === 0) return;
      const scale = (window.devicePixelRatio || 1) * RESOLUTION;
      canvas.width = Math.max(1, Math.round(width * scale));
      canvas.height = Math.max(1, Math.round(height * scale));
      // Rounded sizes: the drawing fills the canvas to its last pixel, as the stretch does the window.
      context.setTransform(canvas.width / width, 0, 0, canvas.height / height, 0, 0);
      drawPageBackground(context, width, height);
    };
    draw();
    root.classList.add(DRAWN_CLASS);
    window.addEventListener('resize', draw);
    return () => {
      window.removeEventListener('resize', draw);
      root.classList.remove(DRAWN_CLASS);
    };
  }, []);
  return (
    <div class="app-background">
      <canvas ref={canvasRef} class="app-background__canvas" aria-hidden="true" />
    </div>
  );
}
