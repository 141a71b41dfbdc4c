// @vitest-environment happy-dom
import { act, cleanup, fireEvent, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { uiStore, UI_DEFAULTS } from '../services/ui_store';
import { engineStatus } from '../test_support/app_answers';
import { renderAppShell } from './render_app_shell';
import { installScriptedBridge } from '../test_support/scripted_bridge';

const granted = engineStatus(true);

function renderShell() {
  installScriptedBridge({
    get_automation_status: () => granted,
    initialize_automation_engine: () => granted,
    get_app_diagnostics: () => null,
  });
  return renderAppShell().view;
}

const item = (id: string) => document.querySelector<HTMLButtonElement>(`.sidebar-nav-item[data-nav="${id}"]`)!;
const activeItems = () => [...document.querySelectorAll('.sidebar-nav-item--active')].map((node) => node.getAttribute('data-nav'));
// The content area names the view it shows; views with content of their own carry no frame title.
const shownView = () => document.querySelector('.pelliquart-main')?.getAttribute('data-view');

describe('AppShell navigation', () => {
  beforeEach(() => {
    uiStore.setSidebarExpanded(UI_DEFAULTS.sidebarExpanded);
    uiStore.setPreferencesOpen(false);
  });
  afterEach(() => {
    cleanup();
    delete (globalThis as Record<string, unknown>).webkit;
  });

  it('starts on Home', () => {
    renderShell();
    expect(shownView()).toBe('home');
    expect(activeItems()).toEqual(['home']);
    expect(item('home').getAttribute('aria-current')).toBe('page');
  });

  const views = [
    { id: 'macros', title: 'Macros' },
    { id: 'schedule', title: 'Schedule' },
    { id: 'activity', title: 'Activity' },
    { id: 'keep-awake', title: 'Keep Awake' },
    { id: 'about', title: 'About' },
    { id: 'home', title: 'Home' },
  ];
  for (const { id, title } of views) {
    it(`${title} shows its view and alone carries the marker`, () => {
      renderShell();
      if (id === 'home') fireEvent.click(item('about'));
      fireEvent.click(item(id));
      expect(shownView()).toBe(id);
      expect(activeItems()).toEqual([id]);
      expect(document.querySelectorAll('[aria-current="page"]')).toHaveLength(1);
    });
  }

  it('Settings twice opens and closes the preferences without changing the view or the marker', async () => {
    renderShell();
    fireEvent.click(item('macros'));
    fireEvent.click(item('settings'));
    await act(async () => {});
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
    expect(activeItems()).toEqual(['macros']);
    fireEvent.click(item('settings'));
    await act(async () => {});
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(shownView()).toBe('macros');
    expect(activeItems()).toEqual(['macros']);
  });

  it('collapsing hides the logo text and labels and gives every item its label as tooltip', async () => {
    renderShell();
    const sidebar = document.querySelector('.collapsible-sidebar')!;
    const labels = ['Home', 'Macros', 'Schedule', 'Activity', 'Keep Awake', 'Settings', 'About'];
    expect(sidebar.classList.contains('collapsible-sidebar--expanded')).toBe(true);
    expect(within(sidebar as HTMLElement).queryByText('Pelliquart', { selector: 'span' })).not.toBeNull();

    fireEvent.click(document.querySelector('.sidebar-toggle')!);
    await act(async () => {});
    expect(sidebar.classList.contains('collapsible-sidebar--collapsed')).toBe(true);
    expect(document.querySelectorAll('.sidebar-nav-item__label')).toHaveLength(0);
    expect(within(sidebar as HTMLElement).queryByText('Pelliquart', { selector: 'span' })).toBeNull();
    const tooltips = [...document.querySelectorAll('.sidebar-nav-item [role="tooltip"]')].map((node) => node.textContent);
    expect(tooltips).toEqual(labels);

    fireEvent.click(document.querySelector('.sidebar-toggle')!);
    await act(async () => {});
    expect(sidebar.classList.contains('collapsible-sidebar--expanded')).toBe(true);
    expect([...document.querySelectorAll('.sidebar-nav-item__label')].map((node) => node.textContent)).toEqual(labels);
  });
});
