// The canvas replaces the page's CSS gradients once drawn, so the two must stay the same picture: a gradient edited
// in the style sheets and not here would change the window's look a moment after it opens.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { GLOWS } from './PageBackground';

const STYLES = join(import.meta.dirname, '..', '..', 'styles');
const GRADIENT = /radial-gradient\(circle at (top left|bottom right), (rgb\(([\d ]+) \/ ([\d.]+)\)|#([0-9a-f]{8})), transparent ([\d.]+)%\)/g;

function glowsIn(text: string) {
  return [...text.matchAll(GRADIENT)].map(([, corner, , rgbText, alphaText, hex, fadedAt]) => {
    const [rgb, alpha] = hex
      ? [[0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16)), parseInt(hex.slice(6), 16) / 255]
      : [rgbText.split(' ').map(Number), Number(alphaText)];
    return { corner: corner.replace(' ', '-'), rgb: rgb.join(', '), alpha, fadedAt: Number(fadedAt) / 100 };
  });
}

function block(text: string, selector: string): string {
  const start = text.indexOf(`\n${selector} {`);
  return text.slice(start, text.indexOf('}', start));
}

describe('the drawn page background', () => {
  it('draws the gradients of the root element and of the background layer, bottom layer first', () => {
    const page = readFileSync(join(STYLES, 'page.css'), 'utf8');
    const tokens = readFileSync(join(STYLES, 'tokens.css'), 'utf8');
    // Of several layers on one element the first listed is on top.
    const root = glowsIn(block(page, 'html')).reverse();
    const layer = [/--gradient-corner-br:.*/, /--gradient-corner-tl:.*/].flatMap((token) => glowsIn(tokens.match(token)![0]));
    expect(block(page, '.app-background')).toContain('background: var(--gradient-corner-tl), var(--gradient-corner-br);');
    expect(GLOWS).toEqual([...root, ...layer]);
  });
});
