// @vitest-environment happy-dom
// The Advanced pane's shortcut reference against the README's key table, which a new user reads first: the two
// must name the same keys.
import { cleanup, render } from '@testing-library/preact';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { KeyboardShortcutsHelp } from './AdvancedPane';

// The README's "| Keys | Does |" table, each row's keys in the caps' spelling; the quit key is the menu's, which
// the README says the reference leaves out.
function readmeKeyRows(): string[] {
  const readme = readFileSync(resolve(import.meta.dirname, '../../../../README.md'), 'utf8').split('\n');
  const start = readme.findIndex((line) => /^\|\s*Keys\s*\|\s*Does\s*\|/.test(line));
  expect(start).toBeGreaterThanOrEqual(0);
  const rows: string[] = [];
  for (const line of readme.slice(start + 2)) {
    if (!line.startsWith('|')) break;
    const keys = line.split('|')[1].trim();
    rows.push(keys.replace(/\bControl\b/g, 'Ctrl').replace(/\bEscape\b/g, 'Esc'));
  }
  return rows.filter((keys) => keys !== 'Ctrl+Q');
}

afterEach(cleanup);

describe('the shortcut reference', () => {
  it('names the keys of the README, the stop key among them', () => {
    const view = render(<KeyboardShortcutsHelp />);
    const rows = [...view.container.querySelectorAll('.prefs-row')].map((row) => ({
      text: row.querySelector('span')!.textContent,
      keys: [...row.querySelectorAll('kbd')].map((cap) => cap.textContent).join('+'),
    }));
    expect(rows.map((row) => row.keys).sort()).toEqual(readmeKeyRows().sort());
    expect(rows).toContainEqual({ text: 'Stop recording / playback', keys: 'Ctrl+Esc' });
  });
});
