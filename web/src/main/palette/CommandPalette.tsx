// The command palette (Ctrl+K), the in-page run and preferences shortcuts, and the application menu's events.
import { Search, X } from 'lucide-preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Modal } from '../components/Modal';
import { takesKeys } from '../components/modal_stack';
import { useAppActions } from '../services/app_actions';
import { uiStore, useUiStore } from '../services/ui_store';
import { groupRows, paletteRows, type CommandEntry } from './command_registry';
import { commandRegistry } from './registry';
import { useAppShortcuts } from './useAppShortcuts';
import { useMenuEvents } from './useMenuEvents';
import '../../styles/schedule_activity_settings.css';

function PaletteList({ search, onChoose }: { search: string; onChoose(entry: CommandEntry): void }) {
  const actions = useAppActions();
  // The sidebar flags decide which entries are available, so the listing follows the store.
  useUiStore((state) => `${state.leftSidebarVisible}${state.rightSidebarVisible}`);
  const rows = paletteRows(commandRegistry.list(actions, search), search);
  const [highlight, setHighlight] = useState(0);
  const highlighted = Math.min(highlight, Math.max(0, rows.length - 1));
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(() => setHighlight(0), [search]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // A modal opened above the palette takes these keys.
      if (!takesKeys(listRef.current)) return;
      if (event.key === 'ArrowDown') setHighlight((i) => Math.min(i + 1, rows.length - 1));
      else if (event.key === 'ArrowUp') setHighlight((i) => Math.max(i - 1, 0));
      // Enter on a button (the Close button) is that button's: only from the search field does it choose.
      else if (event.key === 'Enter' && rows[highlighted] && !(event.target instanceof HTMLButtonElement)) onChoose(rows[highlighted]);
      else return;
      event.preventDefault();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [rows, highlighted, onChoose]);

  if (rows.length === 0) return <div class="palette__empty">No results found.</div>;
  return (
    <div class="palette__list" role="listbox" ref={listRef}>
      {groupRows(rows).map((group) => (
        <div key={group.heading} class="palette__group" role="group" aria-label={group.heading}>
          <div class="palette__heading">{group.heading}</div>
          {group.entries.map((entry) => {
            const Icon = entry.icon;
            const active = rows[highlighted] === entry;
            return (
              <div
                key={entry.id}
                class={`palette__row${active ? ' palette__row--active' : ''}`}
                role="option"
                aria-selected={active}
                data-command={entry.id}
                onMouseEnter={() => setHighlight(rows.indexOf(entry))}
                onClick={() => onChoose(entry)}
              >
                {Icon ? <Icon size={16} aria-hidden="true" /> : <span class="palette__icon-gap" />}
                <span class="palette__label">{entry.label}</span>
                {entry.description ? <span class="palette__description">{entry.description}</span> : null}
                {entry.shortcut ? <span class="palette__shortcut">{entry.shortcut}</span> : null}
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}

export function CommandPalette() {
  const open = useUiStore((state) => state.commandPaletteOpen);
  const actions = useAppActions();
  const [search, setSearch] = useState('');
  useAppShortcuts();
  useMenuEvents();

  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!open) return;
    setSearch('');
    // The dialog focuses its card when it opens; typing belongs in the search field, so it takes the focus after.
    const timer = setTimeout(() => input.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [open]);

  const choose = useMemo(
    () => (entry: CommandEntry) => {
      uiStore.setCommandPaletteOpen(false);
      setSearch('');
      void commandRegistry.execute(entry.id, actions).then((result) => {
        if (!result.success && result.error) actions.showToast(result.error, 'error');
      });
    },
    [actions],
  );

  return (
    <Modal
      open={open}
      onClose={() => uiStore.setCommandPaletteOpen(false)}
      labelledBy="palette-title"
      describedBy="palette-description"
      class="dark-card palette"
    >
      <h2 id="palette-title" class="visually-hidden">
        Command Palette
      </h2>
      <p id="palette-description" class="visually-hidden">
        Type a command or search...
      </p>
      <div class="palette__search">
        <Search size={16} aria-hidden="true" />
        <input
          class="palette__input"
          type="text"
          placeholder="Type a command or search..."
          aria-label="Type a command or search..."
          value={search}
          ref={input}
          onInput={(event) => setSearch((event.currentTarget as HTMLInputElement).value)}
        />
        <button type="button" class="palette__close" aria-label="Close" onClick={() => uiStore.setCommandPaletteOpen(false)}>
          <X size={14} aria-hidden="true" />
        </button>
      </div>
      <PaletteList search={search} onChoose={choose} />
    </Modal>
  );
}
