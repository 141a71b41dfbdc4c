// A glass card's soft shadow and edge, drawn once into an image at the card's size which the card then paints as its
// border image. The style sheet's shadow is blurred again on every repaint that touches the card, and with the views
// painted on the CPU those blurs are the largest part of what a run's start repaints on the dashboard; an image is
// copied instead. Until the image is drawn, and while the card's size differs from the drawn one, the style sheet's
// own shadow and border show: the same picture.
import { useLayoutEffect, useRef } from 'preact/hooks';

// The card's outer shadow as page.css declares it for `.glass-card`, in CSS pixels.
export const CARD_SHADOW = { offsetY: 12, blur: 40 };
// How far the drawn image reaches beyond the card on every side (page.css gives it as the border image's outset):
// past the blur's visible end below the card, where the offset pushes it furthest.
export const FRAME_OUTSET = 72;
// A canvas shadow is spread wider than a box shadow of the same blur in this engine; this canvas blur matched the
// style sheet's box shadow pixel for pixel, but for the last level of a few pixels where two cards' shadows meet.
const CANVAS_BLUR = 31;
const DRAWN_ATTRIBUTE = 'data-frame-drawn';
// A card resized (the window dragged larger, a view laid out again) is drawn again once its size has settled.
const REDRAW_DELAY_MS = 150;

// The frame of a card of the given border-box size as a PNG data URL: its outer shadow, cut out where the card lies
// as a box shadow is, and its one-pixel edge in `stroke`. Null where the page cannot draw.
export function drawCardFrame(width: number, height: number, radius: number, shadow: string, stroke: string): string | null {
  const scale = window.devicePixelRatio || 1;
  const canvas = document.createElement('canvas');
  canvas.width = Math.round((width + 2 * FRAME_OUTSET) * scale);
  canvas.height = Math.round((height + 2 * FRAME_OUTSET) * scale);
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.setTransform(scale, 0, 0, scale, 0, 0);
  const card = (inset: number) => {
    context.roundRect(FRAME_OUTSET + inset, FRAME_OUTSET + inset, width - 2 * inset, height - 2 * inset, Math.max(0, radius - inset));
  };
  // Shadows are drawn in device pixels, outside the transform.
  context.shadowColor = shadow;
  context.shadowBlur = CANVAS_BLUR * scale;
  context.shadowOffsetY = CARD_SHADOW.offsetY * scale;
  context.fillStyle = '#000';
  context.beginPath();
  card(0);
  context.fill();
  context.shadowColor = 'transparent';
  context.globalCompositeOperation = 'destination-out';
  context.fill();
  context.globalCompositeOperation = 'source-over';
  context.fillStyle = stroke;
  context.beginPath();
  card(0);
  card(1);
  context.fill('evenodd');
  return canvas.toDataURL('image/png');
}

// Resolves once the image is decoded. The card switches to it only then: an image that arrives after the switch
// repaints the card's own box but not the shadow around it.
function loaded(url: string): Promise<void> {
  const image = new Image();
  image.src = url;
  return image.decode();
}

// A ref for a `.glass-card` element that gives it its drawn frame, with its focused edge's image beside it.
export function useDrawnCardFrame<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useLayoutEffect(() => {
    const card = ref.current;
    if (!card || typeof ResizeObserver === 'undefined') return;
    let drawnSize = '';
    let disposed = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const size = () => {
      const box = card.getBoundingClientRect();
      return { width: box.width, height: box.height, key: `${box.width}x${box.height}` };
    };
    const drawFrame = async () => {
      timer = undefined;
      const { width, height, key } = size();
      if (width === 0 || height === 0) return;
      const style = getComputedStyle(card);
      const radius = parseFloat(style.borderTopLeftRadius) || 0;
      const shadow = style.getPropertyValue('--glass-shadow').trim();
      const frame = drawCardFrame(width, height, radius, shadow, style.getPropertyValue('--glass-stroke').trim());
      const focused = drawCardFrame(width, height, radius, shadow, style.getPropertyValue('--glass-stroke-focus').trim());
      if (frame === null || focused === null) return;
      try {
        await Promise.all([loaded(frame), loaded(focused)]);
      } catch {
        return; // the style sheet's shadow stays
      }
      if (disposed || size().key !== key) return;
      card.style.setProperty('--card-frame', `url("${frame}")`);
      card.style.setProperty('--card-frame-focus', `url("${focused}")`);
      card.setAttribute(DRAWN_ATTRIBUTE, '');
      drawnSize = key;
    };
    const observer = new ResizeObserver(() => {
      if (size().key === drawnSize) return;
      drawnSize = '';
      card.removeAttribute(DRAWN_ATTRIBUTE);
      clearTimeout(timer);
      timer = setTimeout(() => void drawFrame(), REDRAW_DELAY_MS);
    });
    observer.observe(card);
    return () => {
      disposed = true;
      observer.disconnect();
      clearTimeout(timer);
      card.removeAttribute(DRAWN_ATTRIBUTE);
    };
  }, []);
  return ref;
}
