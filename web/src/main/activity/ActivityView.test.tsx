// @vitest-environment happy-dom
// The Activity view over the store's answer: each run's row and its CSV line count what did not play by kind,
// and an entry as earlier versions kept it still reads.
import { QueryClientProvider } from '@tanstack/preact-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { createQueryClient } from '../services/query_client';
import { installScriptedBridge, type ScriptedBridge } from '../test_support/scripted_bridge';
import { ActivityView } from './ActivityView';

let bridge: ScriptedBridge | null = null;
afterEach(() => {
  cleanup();
  bridge?.remove();
  bridge = null;
});

const entry = (id: string, startedAt: string, more: Record<string, unknown>) => ({
  id,
  startedAt,
  endedAt: startedAt,
  durationSeconds: 4,
  macroCount: 1,
  status: 'completed',
  errorMessage: null,
  ...more,
});

describe('ActivityView', () => {
  it('shows and exports the inputs of each run that did not play, each kind as what it is', async () => {
    const written: string[] = [];
    bridge = installScriptedBridge({
      get_run_history: () => [
        entry('new', '2026-12-18T15:02:00+00:00', { notPlayed: { clicks: 1, drags: 0, keys: 5, scrolls: 0 } }),
        entry('old', '2026-12-18T15:01:00+00:00', { clicksNotPlayed: 2 }),
        entry('clean', '2026-12-18T15:00:00+00:00', { notPlayed: { clicks: 0, drags: 0, keys: 0, scrolls: 0 } }),
      ],
      'plugin:dialog|save': () => '/tmp/activity.csv',
      'plugin:fs|write_text_file': (args) => {
        written.push(String(args.contents));
        return null;
      },
    });
    render(
      <QueryClientProvider client={createQueryClient()}>
        <ActivityView />
      </QueryClientProvider>,
    );
    const row = (id: string) => document.querySelector(`[data-run="${id}"]`);
    await waitFor(() => expect(row('new')).not.toBeNull());
    expect(row('new')!.textContent).toContain('Completed · 1 macro · 1 click and 5 keys did not play');
    // Its mark is the warning sign in the warning colour, not a dot beside the error's red.
    expect(row('new')!.querySelector('.activity-mark--warning')).not.toBeNull();
    expect(row('new')!.querySelector('.activity-dot')).toBeNull();
    expect(row('old')!.textContent).toContain('Completed · 1 macro · 2 clicks did not play');
    expect(row('clean')!.textContent).not.toContain('did not play');
    expect(row('clean')!.querySelector('.activity-dot--completed')).not.toBeNull();

    // The Completed filter keeps the runs whose every input played; the others have a filter of their own.
    const shownRuns = () => [...document.querySelectorAll('[data-run]')].map((node) => node.getAttribute('data-run'));
    fireEvent.click(screen.getByLabelText('Filter by Completed'));
    await waitFor(() => expect(shownRuns()).toEqual(['clean']));
    fireEvent.click(screen.getByLabelText('Filter by Partly played'));
    await waitFor(() => expect(shownRuns()).toEqual(['new', 'old']));
    fireEvent.click(screen.getByLabelText('Filter by All'));
    await waitFor(() => expect(shownRuns()).toEqual(['new', 'old', 'clean']));

    fireEvent.click(screen.getByLabelText('Export activity as CSV'));
    await waitFor(() => expect(written).toHaveLength(1));
    expect(written[0].split('\n').map((line) => line.split(',').at(-1))).toEqual([
      'Error Message',
      '"1 click and 5 keys did not play"',
      '"2 clicks did not play"',
      '',
    ]);
  });
});
