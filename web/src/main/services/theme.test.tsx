// @vitest-environment happy-dom
import { QueryClientProvider, useMutation } from '@tanstack/preact-query';
import { act, cleanup, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createQueryClient, PREFERENCES_QUERY_KEY, PREFERENCES_SAVE_KEY } from './query_client';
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

  // The Appearance pane's change: the theme at once, then the save of the preferences.
  let chooseTheme: (theme: Theme) => void = () => {};
  function Chooser({ save }: { save: (theme: Theme) => Promise<unknown> }) {
    const { setTheme } = useTheme();
    const mutation = useMutation({ mutationKey: PREFERENCES_SAVE_KEY, mutationFn: save });
    chooseTheme = (theme) => {
      setTheme(theme);
      mutation.mutate(theme);
    };
    return null;
  }

  it.each([
    { outcome: 'succeeds', fails: false, shown: 'dark' },
    { outcome: 'fails twice', fails: true, shown: 'light' },
  ])('reads the preferences at load; a theme whose save $outcome leaves the page $shown', async ({ fails, shown }) => {
    vi.useFakeTimers();
    darkSystem(false);
    const client = createQueryClient();
    const read = vi.fn(async () => ({ theme: 'light' }));
    const save = vi.fn(async (theme: Theme) => {
      if (fails) throw new Error('refused');
      client.setQueryData(PREFERENCES_QUERY_KEY, { theme });
    });
    const view = render(
      <QueryClientProvider client={client}>
        <ThemeProvider preferencesQuery={{ queryKey: PREFERENCES_QUERY_KEY, queryFn: read }}>
          <Probe />
          <Chooser save={save} />
        </ThemeProvider>
      </QueryClientProvider>,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
    expect(read).toHaveBeenCalledTimes(1);
    expect(rootClasses()).toEqual(['light']);

    await act(async () => chooseTheme('dark'));
    // Pending (and waiting for its one retry): the chosen theme shows meanwhile.
    expect(view.getByTestId('theme').textContent).toBe('dark');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1500);
    });
    expect(save).toHaveBeenCalledTimes(fails ? 2 : 1);
    expect(view.getByTestId('theme').textContent).toBe(shown);
    expect(rootClasses()).toEqual([shown]);
    expect(localStorage.getItem('ui-theme')).toBe('dark');
  });
});
