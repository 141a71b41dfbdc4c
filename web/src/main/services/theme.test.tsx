// @vitest-environment happy-dom
import { QueryClientProvider } from '@tanstack/preact-query';
import { act, cleanup, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createQueryClient, PREFERENCES_QUERY_KEY } from './query_client';
import { ThemeProvider, useTheme } from './theme';
import { readStoredTheme, themeClass, type Theme } from './theme_rules';

function darkSystem(dark: boolean) {
  vi.stubGlobal('matchMedia', (query: string) => ({ matches: dark && query.includes('dark'), media: query }));
}

let setThemeFromView: (theme: Theme) => void = () => {};
function Probe() {
  const { theme, setTheme } = useTheme();
  setThemeFromView = setTheme;
  return <span data-testid="theme">{theme}</span>;
}

function rootClasses() {
  return [...document.documentElement.classList].filter((name) => name === 'light' || name === 'dark');
}

describe('theme rules', () => {
  const classCases: { theme: Theme; systemDark: boolean; expected: 'light' | 'dark' }[] = [
    { theme: 'dark', systemDark: false, expected: 'dark' },
    { theme: 'light', systemDark: true, expected: 'light' },
    { theme: 'system', systemDark: true, expected: 'dark' },
    { theme: 'system', systemDark: false, expected: 'light' },
  ];
  for (const { theme, systemDark, expected } of classCases) {
    it(`${theme} with a ${systemDark ? 'dark' : 'light'} system gives ${expected}`, () => {
      expect(themeClass(theme, systemDark)).toBe(expected);
    });
  }

  const storedCases: { stored: string | null; expected: Theme }[] = [
    { stored: 'dark', expected: 'dark' },
    { stored: null, expected: 'system' },
    { stored: 'purple', expected: 'system' },
  ];
  for (const { stored, expected } of storedCases) {
    it(`a stored ${JSON.stringify(stored)} reads as ${expected}`, () => {
      expect(readStoredTheme({ getItem: () => stored }, 'ui-theme', 'system')).toBe(expected);
    });
  }
});

describe('ThemeProvider', () => {
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.className = '';
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('starts from the stored theme and follows the preferences when they arrive, keeping storage', async () => {
    vi.useFakeTimers();
    darkSystem(false);
    localStorage.setItem('ui-theme', 'dark');
    const client = createQueryClient();
    const view = render(
      <QueryClientProvider client={client}>
        <ThemeProvider>
          <Probe />
        </ThemeProvider>
      </QueryClientProvider>,
    );
    expect(rootClasses()).toEqual(['dark']);

    await act(async () => {
      client.setQueryData(PREFERENCES_QUERY_KEY, { theme: 'light' });
      await vi.advanceTimersByTimeAsync(10);
    });
    expect(view.getByTestId('theme').textContent).toBe('light');
    expect(rootClasses()).toEqual(['light']);
    expect(localStorage.getItem('ui-theme')).toBe('dark');
  });

  it('resolves "system" at the moment of the change and stores what the user sets', async () => {
    darkSystem(true);
    const client = createQueryClient();
    render(
      <QueryClientProvider client={client}>
        <ThemeProvider>
          <Probe />
        </ThemeProvider>
      </QueryClientProvider>,
    );
    expect(rootClasses()).toEqual(['dark']);

    // The system turning light changes nothing until the theme changes again.
    darkSystem(false);
    await act(async () => {});
    expect(rootClasses()).toEqual(['dark']);

    await act(async () => setThemeFromView('dark'));
    await act(async () => setThemeFromView('system'));
    expect(rootClasses()).toEqual(['light']);
    expect(localStorage.getItem('ui-theme')).toBe('system');
  });
});
