import { describe, expect, it } from 'vitest';
import {
  PREFERENCE_DEFAULTS,
  groupingFromSlider,
  leadMinutes,
  leadMinutesFromInput,
  paneName,
  preferencesWith,
  smartActionsWith,
} from './preferences_model';

describe('saved record', () => {
  it.each([
    ['nothing cached', null, 'theme', 'dark', { ...PREFERENCE_DEFAULTS, theme: 'dark' }],
    [
      'cache kept, key changed',
      { theme: 'light', notificationLeadMinutes: 10 },
      'keystrokeGroupingThreshold',
      0.6,
      { ...PREFERENCE_DEFAULTS, theme: 'light', notificationLeadMinutes: 10, keystrokeGroupingThreshold: 0.6 },
    ],
    [
      'cache missing a key gets the default',
      { showMiniPlayer: false },
      'showScheduleWarning',
      false,
      { ...PREFERENCE_DEFAULTS, showMiniPlayer: false, showScheduleWarning: false },
    ],
  ] as const)('%s', (_name, cached, key, value, expected) => {
    expect(preferencesWith(cached, key, value as never)).toEqual(expected);
  });

  it('a smart-action choice saves the whole object with one member changed', () => {
    const cached = { smartActions: { ...PREFERENCE_DEFAULTS.smartActions, dockOnRunning: 'relaunch' } };
    expect(smartActionsWith(cached, 'enabled', false).smartActions).toEqual({
      ...PREFERENCE_DEFAULTS.smartActions,
      dockOnRunning: 'relaunch',
      enabled: false,
    });
  });
});

describe('bounds', () => {
  it.each([
    ['45', 30],
    ['-3', 0],
    ['7', 7],
    ['2.6', 3],
    ['', null],
    ['  ', null],
    ['abc', null],
  ])('lead time input %j saves %j', (text, saved) => {
    expect(leadMinutesFromInput(text)).toBe(saved);
  });

  it.each([
    [0.5 + 0.1, 0.6],
    [0.30000000000000004, 0.3],
    [1.9999, 2],
  ])('slider %f saves %f', (value, saved) => {
    expect(groupingFromSlider(value)).toBe(saved);
  });

  it.each([
    [undefined, 2],
    [{}, 2],
    [{ notificationLeadMinutes: 0 }, 0],
    [{ notificationLeadMinutes: 12 }, 12],
  ])('scheduler lead time from %j', (cached, lead) => {
    expect(leadMinutes(cached)).toBe(lead);
  });

  it.each([
    ['advanced', 'Advanced'],
    ['nope', 'General'],
  ])('pane %s is named %s', (id, name) => {
    expect(paneName(id)).toBe(name);
  });
});
