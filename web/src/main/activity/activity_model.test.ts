import { describe, expect, it } from 'vitest';
import {
  detailLine,
  durationText,
  exportFileName,
  filterByStatus,
  fromStored,
  groupByDay,
  dotKind,
  historyCsv,
  statusLine,
  type StoredRunHistoryEntry,
} from './activity_model';

process.env.TZ = 'America/New_York';

function stored(over: Partial<StoredRunHistoryEntry>): StoredRunHistoryEntry {
  return {
    id: 'run-1',
    startedAt: '2026-12-18T15:00:00+00:00',
    endedAt: '2026-12-18T15:01:30.5+00:00',
    durationSeconds: 90,
    macroCount: 2,
    status: 'completed',
    errorMessage: null,
    ...over,
  };
}

describe('durations', () => {
  it.each([
    [45, '45s'],
    [90, '1m 30s'],
    [120, '2m'],
    [120.4, '2m'],
    [179.6, '3m'],
    [59.6, '60s'],
    [0.25, '250ms'],
    [1, '1s'],
    // The store's whole seconds: 0 is a run shorter than a second.
    [0, 'under 1s'],
  ])('%s seconds reads %s', (seconds, text) => {
    expect(durationText(seconds)).toBe(text);
  });
});

describe('rows', () => {
  it.each([
    [stored({}), 'Completed · 2 macros', 'Duration: 1m 30s'],
    [stored({ status: 'error', macroCount: 1, errorMessage: 'Element not found' }), 'Failed · 1 macro', 'Duration: 1m 30s · Element not found'],
    [stored({ status: 'error', durationSeconds: null, errorMessage: 'Lost' }), 'Failed · 2 macros', '· Lost'],
    [stored({ status: 'stopped', durationSeconds: null }), 'Stopped · 2 macros', null],
    [stored({ status: 'odd' }), 'odd · 2 macros', 'Duration: 1m 30s'],
    [stored({ notPlayed: { clicks: 1, drags: 0, keys: 5, scrolls: 0 } }), 'Completed · 2 macros · 1 click and 5 keys did not play', 'Duration: 1m 30s'],
    [stored({ status: 'stopped', macroCount: 1, notPlayed: { clicks: 0, drags: 0, keys: 1, scrolls: 0 } }), 'Stopped · 1 macro · 1 key did not play', 'Duration: 1m 30s'],
    [stored({ notPlayed: { drags: 2, scrolls: 1 } }), 'Completed · 2 macros · 2 drags and 1 scroll did not play', 'Duration: 1m 30s'],
    [stored({ notPlayed: { clicks: 0, drags: 0, keys: 0, scrolls: 0 } }), 'Completed · 2 macros', 'Duration: 1m 30s'],
    // Entries as earlier versions answered them: one count, told as clicks, or none at all.
    [stored({ clicksNotPlayed: 5 }), 'Completed · 2 macros · 5 clicks did not play', 'Duration: 1m 30s'],
    [stored({ clicksNotPlayed: 0 }), 'Completed · 2 macros', 'Duration: 1m 30s'],
    // Shorter than a second: the store says 0 s, its start and end say how much shorter.
    [stored({ durationSeconds: 0, endedAt: '2026-12-18T15:00:00.57+00:00' }), 'Completed · 2 macros', 'Duration: 570ms'],
    [stored({ durationSeconds: 0, endedAt: null }), 'Completed · 2 macros', 'Duration: under 1s'],
    [stored({ durationSeconds: 0, endedAt: '2026-12-18T14:59:59+00:00' }), 'Completed · 2 macros', 'Duration: under 1s'],
  ])('row %#', (entry, status, detail) => {
    const row = fromStored(entry);
    expect([statusLine(row), detailLine(row)]).toEqual([status, detail]);
  });
});

describe('day groups', () => {
  // 2026-12-18 10:00 in New York
  const now = new Date('2026-12-18T15:00:00Z');
  const long = (day: Date) => `long ${day.getDate()}`;
  it('labels local days and orders runs newest first within a day', () => {
    const entries = [
      stored({ id: 'today-early', startedAt: '2026-12-18T13:00:00+00:00' }),
      stored({ id: 'today-late', startedAt: '2026-12-18T14:00:00+00:00' }),
      // 23:50 yesterday in New York, already today in UTC
      stored({ id: 'yesterday-late', startedAt: '2026-12-18T04:50:00+00:00', endedAt: '2026-12-18T05:10:00+00:00' }),
      stored({ id: 'older', startedAt: '2026-12-15T15:00:00+00:00' }),
    ].map(fromStored);
    expect(groupByDay(entries, now, long).map((g) => [g.label, g.entries.map((e) => e.id)])).toEqual([
      ['Today', ['today-late', 'today-early']],
      ['Yesterday', ['yesterday-late']],
      ['long 15', ['older']],
    ]);
  });

  it('filters by outcome', () => {
    const entries = ['completed', 'stopped', 'error', 'stopped'].map((status, i) => fromStored(stored({ id: `r${i}`, status })));
    expect(filterByStatus(entries, 'stopped').map((e) => e.id)).toEqual(['r1', 'r3']);
    expect(filterByStatus(entries, 'all')).toHaveLength(4);
  });

  // A completed run whose inputs did not all play is told apart from one whose every input played.
  it.each([
    { filter: 'completed' as const, shown: ['clean'] },
    { filter: 'partly' as const, shown: ['keys', 'earlier'] },
    { filter: 'stopped' as const, shown: ['stopped-missed'] },
  ])('the $filter filter', ({ filter, shown }) => {
    const entries = [
      stored({ id: 'clean' }),
      stored({ id: 'keys', notPlayed: { keys: 2 } }),
      stored({ id: 'earlier', clicksNotPlayed: 1 }),
      stored({ id: 'stopped-missed', status: 'stopped', notPlayed: { clicks: 1 } }),
    ].map(fromStored);
    expect(filterByStatus(entries, filter).map((e) => e.id)).toEqual(shown);
  });
});

describe('CSV', () => {
  it('writes UTC times with milliseconds, quotes only the error message, LF between lines and none at the end', () => {
    // The inputs that did not play go into the existing Error Message column: such a run never reads clean.
    const entries = [
      stored({ id: 'a', notPlayed: { clicks: 1, drags: 0, keys: 5, scrolls: 0 } }),
      stored({ id: 'b', status: 'error', errorMessage: 'Said "no", then quit' }),
      stored({ id: 'c', status: 'stopped', endedAt: null, durationSeconds: null }),
      stored({ id: 'd', status: 'stopped', errorMessage: 'Stopped by the user', notPlayed: { scrolls: 1 } }),
      stored({ id: 'e' }),
      stored({ id: 'f', clicksNotPlayed: 2 }),
    ].map(fromStored);
    expect(historyCsv(entries)).toBe(
      [
        'ID,Started At,Ended At,Duration (seconds),Macro Count,Status,Error Message',
        'a,2026-12-18T15:00:00.000Z,2026-12-18T15:01:30.500Z,90,2,completed,"1 click and 5 keys did not play"',
        'b,2026-12-18T15:00:00.000Z,2026-12-18T15:01:30.500Z,90,2,error,"Said ""no"", then quit"',
        'c,2026-12-18T15:00:00.000Z,,,2,stopped,',
        'd,2026-12-18T15:00:00.000Z,2026-12-18T15:01:30.500Z,90,2,stopped,"Stopped by the user; 1 scroll did not play"',
        'e,2026-12-18T15:00:00.000Z,2026-12-18T15:01:30.500Z,90,2,completed,',
        'f,2026-12-18T15:00:00.000Z,2026-12-18T15:01:30.500Z,90,2,completed,"2 clicks did not play"',
      ].join('\n'),
    );
  });

  it.each([
    { name: 'completed with every input played', entry: {}, dot: 'completed' },
    { name: 'completed with keys that did not play', entry: { notPlayed: { keys: 3 } }, dot: 'warning' },
    { name: 'completed with clicks that did not play, as kept earlier', entry: { clicksNotPlayed: 3 }, dot: 'warning' },
    { name: 'stopped with clicks that did not play', entry: { status: 'stopped', notPlayed: { clicks: 3 } }, dot: 'stopped' },
    { name: 'failed', entry: { status: 'error', errorMessage: 'x' }, dot: 'error' },
  ])('the row of a run $name is marked $dot', ({ entry, dot }) => {
    expect(dotKind(fromStored(stored(entry)))).toBe(dot);
  });

  it('is only the header for no entries', () => {
    expect(historyCsv([])).toBe('ID,Started At,Ended At,Duration (seconds),Macro Count,Status,Error Message');
  });

  it.each([
    ['2026-12-18T23:30:00-05:00', 'pelliquart-activity-2026-12-19.csv'],
    ['2026-12-18T10:00:00Z', 'pelliquart-activity-2026-12-18.csv'],
  ])('file name for %s uses the UTC date', (now, name) => {
    expect(exportFileName(new Date(now))).toBe(name);
  });
});
