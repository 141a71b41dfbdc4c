// The theme's rules without the framework: what is stored, which class the root element gets.

export type Theme = 'light' | 'dark' | 'system';
export const THEME_STORAGE_KEY = 'ui-theme';
export const DEFAULT_THEME: Theme = 'system';

export function isTheme(value: unknown): value is Theme {
  return value === 'light' || value === 'dark' || value === 'system';
}

// A stored value that is not a theme (edited by hand, or from an older page) counts as none.
export function readStoredTheme(storage: Pick<Storage, 'getItem'> | undefined, key: string, fallback: Theme): Theme {
  try {
    const stored = storage?.getItem(key);
    return isTheme(stored) ? stored : fallback;
  } catch {
    return fallback;
  }
}

export function themeClass(theme: Theme, systemPrefersDark: boolean): 'light' | 'dark' {
  if (theme === 'system') return systemPrefersDark ? 'dark' : 'light';
  return theme;
}

export function applyThemeClass(root: Pick<Element, 'classList'>, theme: Theme, systemPrefersDark: boolean): void {
  root.classList.remove('light', 'dark');
  root.classList.add(themeClass(theme, systemPrefersDark));
}

// Read at the moment of asking: a later change of the system setting shows at the next theme change or load.
export function systemPrefersDark(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
}
