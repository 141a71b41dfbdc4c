// The command palette's registry: named entries with an availability test and an action, listed for a search text
// and executed by id. Framework-free; the context is the page's app actions.
import type { LucideIcon } from 'lucide-preact';
import type { AppActions } from '../services/app_actions';

export type CommandContext = AppActions;

export interface CommandEntry {
  id: string;
  label: string;
  description?: string;
  icon?: LucideIcon;
  group?: string;
  shortcut?: string;
  execute(context: CommandContext): void | Promise<void>;
  isAvailable?(context: CommandContext): boolean;
}

export type ExecuteResult = { success: true } | { success: false; error: string };

export interface CommandRegistry {
  register(entries: readonly CommandEntry[]): void;
  list(context: CommandContext, search: string): CommandEntry[];
  execute(id: string, context: CommandContext): Promise<ExecuteResult>;
}

export function createCommandRegistry(): CommandRegistry {
  const entries: CommandEntry[] = [];
  return {
    register(list) {
      for (const entry of list) {
        const index = entries.findIndex((known) => known.id === entry.id);
        if (index >= 0) entries[index] = entry;
        else entries.push(entry);
      }
    },
    list(context, search) {
      const text = search.trim().toLowerCase();
      return entries.filter((entry) => {
        if (entry.isAvailable && !entry.isAvailable(context)) return false;
        if (!text) return true;
        return entry.label.toLowerCase().includes(text) || (entry.description ?? '').toLowerCase().includes(text);
      });
    },
    async execute(id, context) {
      const entry = entries.find((known) => known.id === id);
      if (!entry) return { success: false, error: `Command '${id}' not found` };
      if (entry.isAvailable && !entry.isAvailable(context)) return { success: false, error: `Command '${id}' is not available` };
      try {
        await entry.execute(context);
        return { success: true };
      } catch (failure) {
        const message = failure instanceof Error ? failure.message : 'Unknown error';
        return { success: false, error: `Failed to execute command '${id}': ${message}` };
      }
    },
  };
}

// The list's own matching on ids: the search's characters must occur in order; a tighter, earlier match ranks
// higher. Null when they do not occur.
export function idMatchScore(id: string, search: string): number | null {
  const needle = search.trim().toLowerCase();
  if (!needle) return 0;
  const hay = id.toLowerCase();
  const contiguous = hay.indexOf(needle);
  if (contiguous >= 0) return 1000 - contiguous;
  let position = -1;
  let first = -1;
  for (const char of needle) {
    position = hay.indexOf(char, position + 1);
    if (position < 0) return null;
    if (first < 0) first = position;
  }
  return 500 - (position - first) - first;
}

// The palette's rows for a search text: the registry's listing, narrowed and ordered by the id match.
export function paletteRows(listed: readonly CommandEntry[], search: string): CommandEntry[] {
  const scored = listed.flatMap((entry, index) => {
    const score = idMatchScore(entry.id, search);
    return score === null ? [] : [{ entry, score, index }];
  });
  if (search.trim()) scored.sort((a, b) => b.score - a.score || a.index - b.index);
  return scored.map(({ entry }) => entry);
}

const GROUP_HEADINGS: Record<string, string> = {
  navigation: 'Navigation',
  settings: 'Settings',
  window: 'Window',
  notification: 'Notifications',
  other: 'Other',
};

export function groupHeading(group: string): string {
  return GROUP_HEADINGS[group] ?? group.charAt(0).toUpperCase() + group.slice(1);
}

// Rows by group, in the order each group first occurs.
export function groupRows(rows: readonly CommandEntry[]): { heading: string; entries: CommandEntry[] }[] {
  const groups = new Map<string, CommandEntry[]>();
  for (const row of rows) {
    const group = row.group ?? 'other';
    const list = groups.get(group);
    if (list) list.push(row);
    else groups.set(group, [row]);
  }
  return [...groups].map(([group, entries]) => ({ heading: groupHeading(group), entries }));
}
