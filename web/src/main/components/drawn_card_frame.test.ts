// A drawn card frame replaces the style sheet's shadow and edge once drawn, so the two must stay the same picture: a
// shadow or outset edited in the style sheet and not in the drawing would change the cards a moment after they show.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { CARD_SHADOW, FRAME_OUTSET, frameSlices } from './drawn_card_frame';

const PAGE = readFileSync(join(import.meta.dirname, '..', '..', 'styles', 'page.css'), 'utf8');

function block(selector: string): string {
  const start = PAGE.indexOf(`\n${selector} {`);
  expect(start, selector).toBeGreaterThanOrEqual(0);
  return PAGE.slice(start, PAGE.indexOf('}', start));
}

describe('the drawn glass card frame', () => {
  it.each([
    ['the outer shadow the card declares', '.glass-card', `0 ${CARD_SHADOW.offsetY}px ${CARD_SHADOW.blur}px var(--glass-shadow)`],
    ['the inset highlight kept beside the image', '.glass-card', 'inset 0 1px 0 var(--glass-inner)'],
    ['the same highlight on a drawn card', '.glass-card[data-frame-drawn]', 'inset 0 1px 0 var(--glass-inner);'],
    ['a repaint of a moved card as far as the image reaches', '.glass-card[data-frame-drawn]', `0 0 0 ${FRAME_OUTSET}px transparent,`],
    ['the image cut where it is drawn, reaching as far', '.glass-card[data-frame-drawn]', `border-image: var(--card-frame) var(--card-frame-slice) / var(--card-frame-width) / ${FRAME_OUTSET}px repeat;`],
    ['the edge the card takes when focused', '.glass-card:focus-within', 'border-color: var(--glass-stroke-focus);'],
  ])('keeps %s', (_, selector, declared) => {
    expect(block(selector)).toContain(declared);
  });

  it('reaches past where the shadow fades out below the card', () => {
    expect(FRAME_OUTSET).toBeGreaterThanOrEqual(CARD_SHADOW.blur + CARD_SHADOW.offsetY);
  });

  it.each([0, 24, 40])('cuts the image of radius %i so that opposite corners meet on the smallest card it fits', (radius) => {
    const { top, right, bottom, left, minimumSide } = frameSlices(radius);
    expect(top + bottom).toBe(minimumSide + 2 * FRAME_OUTSET);
    expect(left + right).toBe(minimumSide + 2 * FRAME_OUTSET);
    // A shadow's arc moved down by the offset stays inside the corner pieces.
    expect(top - FRAME_OUTSET - CARD_SHADOW.offsetY).toBeGreaterThan(radius);
    expect(bottom - FRAME_OUTSET + CARD_SHADOW.offsetY).toBeGreaterThan(radius);
  });
});
