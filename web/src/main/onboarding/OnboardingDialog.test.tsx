// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installScriptedBridge } from '../test_support/scripted_bridge';
import { OnboardingDialog } from './OnboardingDialog';

const report = (accessibility: boolean) => ({ accessibility, input_monitoring: true, screen_recording: true });
const progress = () =>
  Math.round(Number.parseFloat((document.querySelector('.onboarding-progress__bar') as HTMLElement).style.width));

describe('OnboardingDialog', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    delete (globalThis as Record<string, unknown>).webkit;
  });

  it('with the permission granted, Get Started goes straight to the end; the bar shows a third, then all', async () => {
    const bridge = installScriptedBridge({ check_permissions: () => report(true) });
    const view = render(<OnboardingDialog open onComplete={() => {}} />);
    expect(progress()).toBe(33);
    await waitFor(() => expect(bridge.names()).toEqual(['check_permissions']));
    await act(async () => {});
    fireEvent.click(view.getByText('Get Started'));
    await view.findByText('You are All Set!');
    expect(progress()).toBe(100);
  });

  it('without the permission, the middle step checks again until it is granted, then continues', async () => {
    let granted = false;
    const bridge = installScriptedBridge({ check_permissions: () => report(granted) });
    const view = render(<OnboardingDialog open onComplete={() => {}} />);
    await waitFor(() => expect(bridge.names()).toEqual(['check_permissions']));
    fireEvent.click(view.getByText('Get Started'));
    await view.findByText('Enable Accessibility');
    expect(progress()).toBe(67);
    expect(view.queryByText('Continue')).toBeNull();
    // Linux has no settings pane that grants control: the step says what the desktop needs and offers no button
    // that could not do anything.
    expect(view.getByText('1. Use an X11 session whose display server offers XTEST and RECORD')).toBeTruthy();
    expect(view.queryByText('Open Settings')).toBeNull();
    expect(view.container.textContent).not.toMatch(/System Settings/);

    granted = true;
    fireEvent.click(await view.findByText('Check Again'));
    await view.findByText('Permissions Granted');
    expect(view.queryByText('Open Settings')).toBeNull();
    fireEvent.click(view.getByText('Continue'));
    await view.findByText('You are All Set!');
  });

  it('cannot be dismissed with Escape', async () => {
    installScriptedBridge({ check_permissions: () => report(false) });
    const view = render(<OnboardingDialog open onComplete={() => {}} />);
    fireEvent.keyDown(document, { key: 'Escape' });
    await act(async () => {});
    expect(view.queryByText('Get Started')).not.toBeNull();
  });
});
