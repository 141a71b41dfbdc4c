// `ThemeProvider` and `useTheme`: the theme kept in local storage, overridden by the loaded preferences, shown as
// the `light` or `dark` class of the root element.
import type { ComponentChildren } from 'preact';
import { createContext } from 'preact';
import { useQuery, useQueryClient, type QueryFunction } from '@tanstack/preact-query';
import { useCallback, useContext, useEffect, useLayoutEffect, useMemo, useState } from 'preact/hooks';
import { PREFERENCES_QUERY_KEY, PREFERENCES_SAVE_KEY } from './query_client';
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

export interface ThemeProviderProps {
  children?: ComponentChildren;
  defaultTheme?: Theme;
  storageKey?: string;
  // The preferences' reader, given by the page's root so that the preferences are read as the page loads.
  preferencesQuery?: { queryKey: readonly unknown[]; queryFn: QueryFunction<unknown> };
}

export function ThemeProvider(props: ThemeProviderProps) {
  const { defaultTheme = DEFAULT_THEME, storageKey = THEME_STORAGE_KEY } = props;
  const [theme, setCurrent] = useState<Theme>(() => readStoredTheme(pageStorage(), storageKey, defaultTheme));
  const queryClient = useQueryClient();
  useQuery({ queryKey: PREFERENCES_QUERY_KEY, queryFn: props.preferencesQuery?.queryFn, enabled: !!props.preferencesQuery });

  // The preferences' theme wins whenever they load or change; local storage keeps what the user last chose here.
  // While a save of the preferences is pending the chosen theme stays; when the save has settled the stored
  // theme applies again, so a failed save leaves the page in the theme that is actually stored.
  useEffect(() => {
    let last: Theme | null = null;
    let saving = false;
    const follow = () => {
      const nowSaving = queryClient.isMutating({ mutationKey: PREFERENCES_SAVE_KEY }) > 0;
      const settled = saving && !nowSaving;
      saving = nowSaving;
      if (saving) return;
      const wanted = preferencesTheme(queryClient.getQueryData(PREFERENCES_QUERY_KEY));
      if (wanted === null || (wanted === last && !settled)) return;
      last = wanted;
      setCurrent(wanted);
    };
    follow();
    const unsubscribeQueries = queryClient.getQueryCache().subscribe(follow);
    const unsubscribeSaves = queryClient.getMutationCache().subscribe(follow);
    return () => {
      unsubscribeQueries();
      unsubscribeSaves();
    };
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
