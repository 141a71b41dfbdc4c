import { describe, expect, it } from 'vitest';
import {
  INITIAL_UPDATE_STATE,
  compareVersions,
  createUpdateCheck,
  utcDateText,
  type UpdateCheckDeps,
  type UpdateState,
  siteIsConfigured,
} from './update_check';

describe('compareVersions', () => {
  it.each([
    ['2.1.10', '2.1.9', 1],
    ['2.1', '2.1.0', 0],
    ['2.2.0-beta', '2.1.2', 1],
    ['v2.2.0', '2.1.2', -1],
    ['1.0.0', '1.0.1', -1],
    ['', '0.0.0', 0],
  ])('%s against %s gives %i', (a, b, result) => {
    expect(compareVersions(a, b)).toBe(result);
  });
});

interface Fixture {
  answer?: { ok: boolean; text: string } | 'hang' | 'fail';
  lastShown?: string | null | 'fail';
  logFails?: boolean;
  version?: string;
  noSite?: boolean;
}

function harness(fixture: Fixture) {
  let state: UpdateState = { ...INITIAL_UPDATE_STATE, currentVersion: fixture.version ?? '2.1.2' };
  const toasts: string[] = [];
  const commands: string[] = [];
  const timers: (() => void)[] = [];
  let requests = 0;
  const deps: UpdateCheckDeps = {
    endpoint: fixture.noSite ? null : 'https://site.test/api/updates/check',
    request: (_url, signal) => {
      requests++;
      const answer = fixture.answer ?? { ok: true, text: '{"version":"2.1.2"}' };
      if (answer === 'fail') return Promise.reject(new TypeError('Load failed'));
      if (answer === 'hang')
        return new Promise((_resolve, reject) => signal.addEventListener('abort', () => reject(new DOMException('aborted'))));
      return Promise.resolve(answer);
    },
    invoke: async <T,>(name: string) => {
      commands.push(name);
      if (name === 'log_update_check' && fixture.logFails) throw 'store closed';
      if (name === 'get_last_modal_shown_date') {
        if (fixture.lastShown === 'fail') throw 'no store';
        return (fixture.lastShown ?? null) as T;
      }
      return null as T;
    },
    readVersion: async () => '',
    now: () => new Date('2026-12-18T23:30:00Z'),
    setTimer: (callback) => timers.push(callback),
    clearTimer: () => {},
    getState: () => state,
    setState: (change) => {
      state = { ...state, ...change };
    },
    notify: (title, body, type) => toasts.push(`${type}: ${title} / ${body}`),
    log: () => {},
  };
  return { check: createUpdateCheck(deps), state: () => state, toasts, commands, timers, requests: () => requests };
}

describe('update check', () => {
  it.each<[string, Fixture, boolean, Partial<UpdateState>, string[]]>([
    ['same version, manual', {}, true, { status: 'up-to-date', latestVersion: '2.1.2', showModal: false }, ["success: You're up to date / Running version 2.1.2"]],
    ['same version, automatic', {}, false, { status: 'up-to-date' }, []],
    ['newer, automatic, not shown today', { answer: { ok: true, text: '{"version":"2.2.0"}' }, lastShown: '2026-12-17' }, false, { status: 'available', latestVersion: '2.2.0', showModal: true }, []],
    ['newer, automatic, shown today', { answer: { ok: true, text: '{"version":"2.2.0"}' }, lastShown: '2026-12-18' }, false, { status: 'available', showModal: false }, []],
    ['newer, manual, shown today', { answer: { ok: true, text: '{"version":"2.2.0"}' }, lastShown: '2026-12-18' }, true, { status: 'available', showModal: true }, []],
    ['newer, date unreadable', { answer: { ok: true, text: '{"version":"2.2.0"}' }, lastShown: 'fail' }, false, { showModal: true }, []],
    ['no version known: anything is newer', { version: '', answer: { ok: true, text: '{"version":"0.0.1"}' } }, false, { status: 'available' }, []],
    ['HTTP 500', { answer: { ok: false, text: '' } }, true, { status: 'error', error: 'Failed to check for updates' }, ["error: Couldn't check for updates / Try again later."]],
    ['version a number', { answer: { ok: true, text: '{"version":3}' } }, false, { status: 'error', error: 'Invalid update response' }, []],
    ['unreachable', { answer: 'fail' }, false, { status: 'error', error: 'Load failed' }, []],
    ['log call fails', { logFails: true }, false, { status: 'error', error: 'store closed' }, []],
  ])('%s', async (_name, fixture, manual, expected, toasts) => {
    const run = harness(fixture);
    await run.check(manual);
    expect(run.state()).toMatchObject(expected);
    expect(run.toasts).toEqual(toasts);
  });

  it('keeps the last version through a later failure', async () => {
    const fixture: Fixture = {};
    const run = harness(fixture);
    await run.check();
    fixture.answer = 'fail';
    await run.check();
    expect(run.state()).toMatchObject({ status: 'error', latestVersion: '2.1.2' });
  });

  it.each([
    [true, ['info: No update site / This build of Pelliquart has no update site, so it does not check for updates.']],
    [false, []],
  ])('without a site asks nothing and fails nothing (manual: %s)', async (manual, toasts) => {
    const run = harness({ noSite: true });
    await run.check(manual);
    expect(run.requests()).toBe(0);
    expect(run.commands).toEqual([]);
    expect(run.state()).toMatchObject({ status: 'idle', error: null });
    expect(run.toasts).toEqual(toasts);
  });

  it('drops a second request while one runs', async () => {
    const run = harness({ answer: 'hang' });
    const first = run.check(true);
    await run.check(true);
    expect(run.requests()).toBe(1);
    run.timers[0]();
    await first;
    expect(run.state()).toMatchObject({ status: 'error', error: 'The update server did not answer in time' });
  });

  it.each([
    ['2026-12-18T23:30:00-05:00', '2026-12-19'],
    ['2026-12-18T00:10:00+02:00', '2026-12-17'],
  ])('today at %s is the UTC date %s', (now, date) => {
    expect(utcDateText(new Date(now))).toBe(date);
  });
});

describe('the maker site', () => {
  it.each([
    ['pelliquart.example', false],
    ['updates.pelliquart.test', false],
    ['localhost', false],
    ['example.com', false],
    ['pelliquart.app', true],
    ['www.example-tools.com', true],
  ])('%s is configured: %s', (host, configured) => {
    expect(siteIsConfigured(host)).toBe(configured);
  });
});
