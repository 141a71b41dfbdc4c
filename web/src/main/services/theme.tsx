// `ThemeProvider` and `useTheme`: the theme kept in local storage, overridden by the loaded preferences, shown as
// the `light` or `dark` class of the root element.
import type { ComponentChildren } from 'preact';
import { createContext } from 'preact';
import { useQueryClient } from '@tanstack/preact-query';
import { useCallback, useContext, useEffect, useLayoutEffect, useMemo, useState } from 'preact/hooks';
import { PREFERENCES_QUERY_KEY } from './query_client';
import {
  DEFAULT_THEME,
  THEME_STORAGE_KEY,
  applyThemeClass,
  isTheme,
  readStoredTheme,
  systemPrefersDark,
  type Theme,
} from './theme_rules';

export type { Theme } from './theme_rules';

export interface ThemeState {
  theme: Theme;
  setTheme(theme: Theme): void;
}

const ThemeContext = createContext<ThemeState>({ theme: DEFAULT_THEME, setTheme: () => {} });

function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

function preferencesTheme(data: unknown): Theme | null {
  const theme = (data as { theme?: unknown } | undefined)?.theme;
  return isTheme(theme) ? theme : null;
}

export function ThemeProvider(props: { children?: ComponentChildren; defaultTheme?: Theme; storageKey?: string }) {
  const { defaultTheme = DEFAULT_THEME, storageKey = THEME_STORAGE_KEY } = props;
  const [theme, setCurrent] = useState<Theme>(() => readStoredTheme(pageStorage(), storageKey, defaultTheme));
  const queryClient = useQueryClient();

  // The preferences' theme wins whenever they load or change; local storage keeps what the user last chose here.
  useEffect(() => {
    const cache = queryClient.getQueryCache();
    let last: Theme | null = null;
    const follow = () => {
      const wanted = preferencesTheme(queryClient.getQueryData(PREFERENCES_QUERY_KEY));
      if (wanted === null || wanted === last) return;
      last = wanted;
      setCurrent(wanted);
    };
    follow();
    return cache.subscribe(follow);
  }, [queryClient]);

  // Before paint, so the first frame already has its class.
  useLayoutEffect(() => {
    applyThemeClass(document.documentElement, theme, systemPrefersDark());
  }, [theme]);

  const setTheme = useCallback(
    (next: Theme) => {
      try {
        pageStorage()?.setItem(storageKey, next);
      } catch {
        // A full or refused storage still changes the theme for this page.
      }
      setCurrent(next);
    },
    [storageKey],
  );

  const value = useMemo(() => ({ theme, setTheme }), [theme, setTheme]);
  return <ThemeContext.Provider value={value}>{props.children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeState {
  return useContext(ThemeContext);
}
