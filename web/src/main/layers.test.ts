// The main page's layers, checked on every import of the page sources (see the top of main.tsx): the shell
// composes and nothing but the page's entry imports it; a feature folder imports its own files, the shared modules
// and the ground floor, never the shell or a sibling feature; the shared modules import no feature. The other
// pages take from the main page only its shared modules.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, normalize, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const SRC = normalize(join(import.meta.dirname, '..'));
const SHARED = new Set(['shared', 'services', 'components', 'test_support']);
const ENTRY = new Set(['main.tsx', 'App.tsx', 'App.test.tsx', 'layers.test.ts']);

type Place =
  | { kind: 'ground' }
  | { kind: 'entry' }
  | { kind: 'shell' }
  | { kind: 'shared'; folder: string }
  | { kind: 'feature'; folder: string }
  | { kind: 'page'; folder: string };

// Where a source file sits, from its path below web/src.
function placeOf(path: string): Place {
  const parts = path.split('/');
  if (parts.length === 1 || parts[0] === 'assets' || parts[0] === 'styles') return { kind: 'ground' };
  if (parts[0] !== 'main') return { kind: 'page', folder: parts[0] };
  if (parts.length === 2) return ENTRY.has(parts[1]) ? { kind: 'entry' } : { kind: 'feature', folder: '' };
  if (parts[1] === 'shell') return { kind: 'shell' };
  if (SHARED.has(parts[1])) return { kind: 'shared', folder: parts[1] };
  return { kind: 'feature', folder: parts[1] };
}

// Why an import from one file to another breaks the layers, or null when it does not.
function layerViolation(from: string, to: string): string | null {
  const source = placeOf(from);
  const target = placeOf(to);
  if (target.kind === 'ground' || source.kind === 'entry') return null;
  if (source.kind === 'page') return target.kind === 'page' || target.kind === 'shared' ? null : 'another page takes from the main page only its shared modules';
  if (target.kind === 'entry') return "only the page's entry is above the shell";
  if (source.kind === 'shell') return null;
  if (source.kind === 'ground') return 'the ground floor imports nothing of the pages';
  if (target.kind === 'shell') return 'nothing below the shell imports it';
  if (target.kind === 'page') return "the main page does not import another page's files";
  if (source.kind === 'shared') return target.kind === 'shared' ? null : 'a shared module imports no feature';
  if (target.kind === 'feature' && target.folder !== source.folder) return 'a feature reaches another only through the shared modules';
  return null;
}

const IMPORT = /(?:\bfrom\s*|\bimport\s*\(?\s*|vi\.mock\(\s*)['"](\.{1,2}\/[^'"]+)['"]/g;

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

describe('page layers', () => {
  it.each([
    { from: 'main/macros/MacrosView.tsx', to: 'main/shell/AppShell.tsx', breaks: true },
    { from: 'main/dashboard/HomeView.tsx', to: 'main/runs/StartRunDialog.tsx', breaks: true },
    { from: 'main/shared/RunContext.tsx', to: 'main/dashboard/HomeView.tsx', breaks: true },
    { from: 'main/shared/RunContext.tsx', to: 'main/shell/AppShell.tsx', breaks: true },
    { from: 'main/runs/StartRunDialog.tsx', to: 'main/App.tsx', breaks: true },
    { from: 'miniplayer/MiniPlayer.tsx', to: 'main/runs/StartRunDialog.tsx', breaks: true },
    { from: 'main/macros/MacrosView.tsx', to: 'main/macros/StepList.tsx', breaks: false },
    { from: 'main/macros/MacrosView.tsx', to: 'main/shared/shell_context.tsx', breaks: false },
    { from: 'main/dashboard/HomeView.tsx', to: 'bridge.ts', breaks: false },
    { from: 'bridge.ts', to: 'main/services/page_logger.ts', breaks: true },
    { from: 'main/shared/RunContext.tsx', to: 'main/services/query_client.ts', breaks: false },
    { from: 'main/shell/AppShell.tsx', to: 'main/macros/MacrosView.tsx', breaks: false },
    { from: 'main/App.tsx', to: 'main/shell/AppShell.tsx', breaks: false },
    { from: 'miniplayer/MiniPlayer.tsx', to: 'main/shared/run_state.ts', breaks: false },
  ])('$from -> $to breaks the layers: $breaks', ({ from, to, breaks }) => {
    expect(layerViolation(from, to) !== null).toBe(breaks);
  });

  it('holds for every import of the page sources', () => {
    const violations: string[] = [];
    for (const file of sourceFiles(SRC)) {
      const from = relative(SRC, file);
      for (const match of readFileSync(file, 'utf8').matchAll(IMPORT)) {
        const to = relative(SRC, join(dirname(file), match[1]));
        const why = layerViolation(from, to);
        if (why) violations.push(`${from} imports ${match[1]}: ${why}`);
      }
    }
    expect(violations).toEqual([]);
  });
});
