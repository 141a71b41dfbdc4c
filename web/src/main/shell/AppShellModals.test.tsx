// @vitest-environment happy-dom
// The main window's dialogs as one stack: with any of them open, the window's shortcuts (and the menu's Ctrl+,)
// do nothing; a dialog opened meanwhile goes on top and takes the focus; one Escape closes only the top one.
import { act, cleanup, fireEvent, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { EVENT_RECEIVER_NAME } from '../../bridge';
import { uiStore } from '../services/ui_store';
import { engineStatus, runSettings } from '../test_support/app_answers';
import { renderAppShell } from './render_app_shell';
import { registerBuiltInCommands } from './slots';
import { installScriptedBridge, type ScriptedBridge } from '../test_support/scripted_bridge';

function renderShell(accessibility: boolean): ScriptedBridge {
  const bridge = installScriptedBridge({
    get_automation_status: () => engineStatus(accessibility),
    initialize_automation_engine: () => engineStatus(accessibility),
    get_app_diagnostics: () => null,
    'plugin:event|listen': () => null,
    'plugin:event|unlisten': () => null,
    load_app_state: () => ({ macros: [], settings: runSettings, window: null }),
  });
  renderAppShell();
  return bridge;
}

const settle = () => act(async () => {});
// The open dialogs by their titles' ids, in the page's order.
const dialogs = () => [...document.querySelectorAll('[role="dialog"]')].map((card) => card.getAttribute('aria-labelledby'));
const dialog = (title: string) => document.querySelector<HTMLElement>(`[role="dialog"][aria-labelledby="${title}"]`)!;
// How high the dialog is drawn: the paint level of the outermost overlay around it.
const paintLevel = (card: Element) => {
  let level = 0;
  for (let overlay = card.closest('.modal-overlay'); overlay; overlay = overlay.parentElement?.closest('.modal-overlay') ?? null) {
    level = Number((overlay as HTMLElement).style.zIndex || 0);
  }
  return level;
};
const press = (init: KeyboardEventInit) => fireEvent.keyDown(document.activeElement ?? document.body, init);

const SHORTCUTS: { name: string; act(): void }[] = [
  { name: 'Ctrl+K', act: () => press({ key: 'k', ctrlKey: true }) },
  { name: 'Ctrl+,', act: () => press({ key: ',', ctrlKey: true }) },
  { name: 'Ctrl+Shift+S', act: () => press({ key: 'S', ctrlKey: true, shiftKey: true }) },
  { name: 'Ctrl+Shift+P', act: () => press({ key: 'P', ctrlKey: true, shiftKey: true }) },
  // The menu's Preferences item, which its accelerator Ctrl+, activates before the page sees the key.
  {
    name: 'the menu Preferences',
    act: () => (globalThis as unknown as Record<string, (event: string, payload: unknown) => void>)[EVENT_RECEIVER_NAME]('menu-preferences', null),
  },
];

const MODALS: { name: string; title: string; accessibility: boolean; dismissible: boolean; open(): Promise<void> | void; another(): void; anotherTitle: string }[] = [
  {
    name: 'the editor',
    title: 'macro-editor-title',
    accessibility: true,
    dismissible: true,
    open: async () => {
      fireEvent.click(document.querySelector('.sidebar-nav-item[data-nav="macros"]')!);
      await settle();
      fireEvent.click([...document.querySelectorAll('button')].find((button) => button.textContent?.includes('Add Macro'))!);
    },
    another: () => uiStore.setCommandPaletteOpen(true),
    anotherTitle: 'palette-title',
  },
  {
    name: 'the palette',
    title: 'palette-title',
    accessibility: true,
    dismissible: true,
    open: () => void press({ key: 'k', ctrlKey: true }),
    another: () => uiStore.setPreferencesOpen(true),
    anotherTitle: 'preferences-title',
  },
  {
    name: 'the preferences',
    title: 'preferences-title',
    accessibility: true,
    dismissible: true,
    open: () => void press({ key: ',', ctrlKey: true }),
    another: () => uiStore.setCommandPaletteOpen(true),
    anotherTitle: 'palette-title',
  },
  {
    name: 'the start question',
    title: 'start-run-title',
    accessibility: true,
    dismissible: true,
    open: () => void press({ key: 'S', ctrlKey: true, shiftKey: true }),
    another: () => uiStore.setPreferencesOpen(true),
    anotherTitle: 'preferences-title',
  },
  {
    name: 'the permission help',
    title: 'accessibility-modal-title',
    accessibility: false,
    dismissible: false,
    open: () => {},
    another: () => uiStore.setCommandPaletteOpen(true),
    anotherTitle: 'palette-title',
  },
];

describe('the main window with a dialog open', () => {
  beforeEach(() => {
    uiStore.setCommandPaletteOpen(false);
    uiStore.setPreferencesOpen(false);
  });
  afterEach(() => {
    cleanup();
    uiStore.setCommandPaletteOpen(false);
    uiStore.setPreferencesOpen(false);
    delete (globalThis as Record<string, unknown>).webkit;
  });

  it.each(MODALS)('with $name open the window shortcuts do nothing', async (modal) => {
    const bridge = renderShell(modal.accessibility);
    await settle();
    await modal.open();
    await waitFor(() => expect(dialogs()).toEqual([modal.title]));
    const callsBefore = bridge.names().length;
    for (const shortcut of SHORTCUTS) {
      shortcut.act();
      await settle();
      expect(dialogs(), shortcut.name).toEqual([modal.title]);
    }
    expect(bridge.names().slice(callsBefore).filter((name) => name.includes('run'))).toEqual([]);
  });

  it.each(MODALS)('with $name open a dialog opened meanwhile is on top, and one Escape closes only it', async (modal) => {
    renderShell(modal.accessibility);
    await settle();
    await modal.open();
    await waitFor(() => expect(dialogs()).toEqual([modal.title]));
    modal.another();
    await settle();
    expect(dialogs().sort()).toEqual([modal.title, modal.anotherTitle].sort());
    expect(paintLevel(dialog(modal.anotherTitle))).toBeGreaterThan(paintLevel(dialog(modal.title)));
    expect(dialog(modal.anotherTitle).contains(document.activeElement)).toBe(true);
    expect(dialog(modal.title).closest('[inert]')).not.toBeNull();
    expect(dialog(modal.anotherTitle).closest('[inert]')).toBeNull();

    press({ key: 'Escape' });
    await settle();
    expect(dialogs()).toEqual([modal.title]);
    expect(dialog(modal.title).closest('[inert]')).toBeNull();
    expect(dialog(modal.title).contains(document.activeElement)).toBe(true);

    press({ key: 'Escape' });
    await settle();
    expect(dialogs()).toEqual(modal.dismissible ? [] : [modal.title]);
  });

  // Enter on the palette's Close button belongs to the button, never to the highlighted command.
  it.each([
    { name: 'the search field', target: () => document.querySelector<HTMLElement>('.palette__input')!, runs: true },
    { name: 'the Close button', target: () => document.querySelector<HTMLElement>('.palette__close')!, runs: false },
  ])('Enter in the palette from $name chooses the highlighted command: $runs', async ({ target, runs }) => {
    registerBuiltInCommands();
    renderShell(true);
    await settle();
    act(() => uiStore.setCommandPaletteOpen(true));
    await waitFor(() => expect(document.querySelector('.palette__row--active')).not.toBeNull());
    await waitFor(() => expect(dialogs()).toEqual(['palette-title']));
    const field = target();
    field.focus();
    fireEvent.keyDown(field, { key: 'Enter', code: 'Enter' });
    await settle();
    // A chosen command closes the palette as it runs.
    expect(dialogs().includes('palette-title')).toBe(!runs);
  });
});
