// A glass card's soft shadow and edge, drawn once into a small image that every card of the same look paints as its
// border image, cut in nine: the corners as drawn, the straight edges repeated along the card's sides. The style
// sheet's shadow is blurred again on every repaint that touches the card, and with the views painted on the CPU
// those blurs are the largest part of what a run's start repaints on the dashboard; copying the image is cheap, and
// one image for all sizes keeps the memory to a few hundred kilobytes. Until the image is drawn, and on a card too
// small for its corners, the style sheet's own shadow and border show: the same picture.
import { useLayoutEffect, useRef } from 'preact/hooks';

// The card's outer shadow as page.css declares it for `.glass-card`, in CSS pixels.
export const CARD_SHADOW = { offsetY: 12, blur: 40 };
// How far the drawn image reaches beyond the card on every side (page.css gives it as the border image's outset):
// past the blur's visible end below the card, where the offset pushes it furthest.
export const FRAME_OUTSET = 72;
// A canvas shadow is spread wider than a box shadow of the same blur in this engine; this canvas blur matched the
// style sheet's box shadow pixel for pixel, but for the last level of a few pixels where two cards' shadows meet.
const CANVAS_BLUR = 31;
// How far beyond a corner's arc the corner still shapes the shadow along a side: further on, the blurred shadow
// differs from a straight side's by less than a level of colour, so one slice of it repeats along the whole side.
export const CORNER_REACH = 36;
// The length of the repeated slice of each side.
const SIDE_SLICE = 8;
const DRAWN_ATTRIBUTE = 'data-frame-drawn';
// Drawn after the card's first paint, which the drawing must not hold back.
const DRAW_DELAY_MS = 150;

// Where the image is cut, in CSS pixels from its edges: each corner piece holds the corner's arc, the shadow's
// reach past it, and the outset; the offset moves the shadow's arcs down.
export function frameSlices(radius: number) {
  const corner = radius + CORNER_REACH;
  return {
    top: FRAME_OUTSET + CARD_SHADOW.offsetY + corner,
    right: FRAME_OUTSET + corner,
    bottom: FRAME_OUTSET - CARD_SHADOW.offsetY + corner,
    left: FRAME_OUTSET + corner,
    // The smallest card whose sides still hold a straight part; a smaller one keeps the style sheet's shadow.
    minimumSide: 2 * corner,
  };
}

// The frame of a card as a PNG data URL: its outer shadow, cut out where the card lies as a box shadow is, and its
// one-pixel edge in `stroke`, for the smallest card whose sides have a straight slice to repeat. Null where the page
// cannot draw.
export function drawCardFrame(radius: number, shadow: string, stroke: string): string | null {
  const side = frameSlices(radius).minimumSide + SIDE_SLICE;
  const scale = window.devicePixelRatio || 1;
  const canvas = document.createElement('canvas');
  canvas.width = Math.round((side + 2 * FRAME_OUTSET) * scale);
  canvas.height = canvas.width;
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.setTransform(scale, 0, 0, scale, 0, 0);
  const card = (inset: number) => {
    context.roundRect(FRAME_OUTSET + inset, FRAME_OUTSET + inset, side - 2 * inset, side - 2 * inset, Math.max(0, radius - inset));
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
  const url = canvas.toDataURL('image/png');
  // The canvas's pixels go now rather than whenever the script's garbage is next collected.
  canvas.width = 0;
  canvas.height = 0;
  return url;
}

interface CardFrames {
  frame: string;
  focused: string;
  minimumSide: number;
  slice: string;
  width: string;
}

// Resolves once the image is decoded. The card switches to it only then: an image that arrives after the switch
// repaints the card's own box but not the shadow around it.
function loaded(url: string): Promise<void> {
  const image = new Image();
  image.src = url;
  return image.decode();
}

// One pair of images (the edge plain and focused) for each look of card in the page.
const framesByLook = new Map<string, Promise<CardFrames | null>>();

function framesFor(card: HTMLElement): Promise<CardFrames | null> {
  const style = getComputedStyle(card);
  const radius = parseFloat(style.borderTopLeftRadius) || 0;
  const shadow = style.getPropertyValue('--glass-shadow').trim();
  const stroke = style.getPropertyValue('--glass-stroke').trim();
  const strokeFocused = style.getPropertyValue('--glass-stroke-focus').trim();
  const scale = window.devicePixelRatio || 1;
  const look = [radius, shadow, stroke, strokeFocused, scale].join('|');
  let frames = framesByLook.get(look);
  if (!frames) {
    frames = (async () => {
      const frame = drawCardFrame(radius, shadow, stroke);
      const focused = drawCardFrame(radius, shadow, strokeFocused);
      if (frame === null || focused === null) return null;
      try {
        await Promise.all([loaded(frame), loaded(focused)]);
      } catch {
        return null; // the style sheet's shadow stays
      }
      const { top, right, bottom, left, minimumSide } = frameSlices(radius);
      const sides = [top, right, bottom, left];
      return {
        frame,
        focused,
        minimumSide,
        slice: sides.map((at) => Math.round(at * scale)).join(' '),
        width: sides.map((at) => `${at}px`).join(' '),
      };
    })();
    framesByLook.set(look, frames);
  }
  return frames;
}

// A ref for a `.glass-card` element that gives it the drawn frame of its look, with its focused edge beside it.
export function useDrawnCardFrame<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useLayoutEffect(() => {
    const card = ref.current;
    if (!card || typeof ResizeObserver === 'undefined') return;
    let frames: CardFrames | null = null;
    let disposed = false;
    const show = () => {
      const box = card.getBoundingClientRect();
      const fits = frames !== null && box.width >= frames.minimumSide && box.height >= frames.minimumSide;
      card.toggleAttribute(DRAWN_ATTRIBUTE, fits);
    };
    const observer = new ResizeObserver(show);
    const timer = setTimeout(() => {
      void framesFor(card).then((drawn) => {
        if (disposed || drawn === null) return;
        frames = drawn;
        card.style.setProperty('--card-frame', `url("${drawn.frame}")`);
        card.style.setProperty('--card-frame-focus', `url("${drawn.focused}")`);
        card.style.setProperty('--card-frame-slice', drawn.slice);
        card.style.setProperty('--card-frame-width', drawn.width);
        show();
        observer.observe(card);
      });
    }, DRAW_DELAY_MS);
    return () => {
      disposed = true;
      clearTimeout(timer);
      observer.disconnect();
      card.removeAttribute(DRAWN_ATTRIBUTE);
    };
  }, []);
  return ref;
}
