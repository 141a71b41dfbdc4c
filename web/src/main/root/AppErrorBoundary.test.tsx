// @vitest-environment happy-dom
import { cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { useEffect, useState } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';
import { failWith, installScriptedBridge, type Answer } from '../test_support/scripted_bridge';
import { AppErrorBoundary } from './AppErrorBoundary';

let failing = true;
let mounts = 0;

function Throws({ when }: { when: 'render' | 'effect' }) {
  useEffect(() => {
    mounts += 1;
    if (when === 'effect' && failing) throw new Error('effect failed');
  }, [when]);
  if (when === 'render' && failing) throw new Error('render failed');
  return <div data-testid="child">fine</div>;
}

function ThrowsInHandler() {
  const [clicked, setClicked] = useState(false);
  return (
    <button
      type="button"
      onClick={() => {
        setClicked(true);
        throw new Error('handler failed');
      }}
    >
      {clicked ? 'clicked' : 'click'}
    </button>
  );
}

function renderBoundary(child: preact.ComponentChild, save: Answer = () => null) {
  const bridge = installScriptedBridge({ save_emergency_data: save });
  const view = render(<AppErrorBoundary now={() => new Date(1765735200123)}>{child}</AppErrorBoundary>);
  return { bridge, view };
}

const saves = (bridge: ReturnType<typeof installScriptedBridge>) =>
  bridge.calls.filter((call) => call.cmd === 'save_emergency_data');

describe('AppErrorBoundary', () => {
  afterEach(() => {
    cleanup();
    failing = true;
    mounts = 0;
    delete (globalThis as Record<string, unknown>).webkit;
  });

  const caught: { name: string; when: 'render' | 'effect'; message: string; save: Answer }[] = [
    { name: 'a render error', when: 'render', message: 'render failed', save: () => null },
    { name: 'a life-cycle error', when: 'effect', message: 'effect failed', save: () => null },
    { name: 'a render error whose record is refused', when: 'render', message: 'render failed', save: failWith('Data too large') },
  ];
  for (const testCase of caught) {
    it(`${testCase.name} shows the crash screen and saves one record`, async () => {
      const { view, bridge } = renderBoundary(<Throws when={testCase.when} />, testCase.save);
      await view.findByText('Something went wrong');
      expect(view.getByText(/Your data has been saved automatically/)).toBeTruthy();
      await waitFor(() => expect(saves(bridge)).toHaveLength(1));
      const [{ args }] = saves(bridge);
      expect(args.filename).toBe('crash-1765735200123');
      expect((args.data as { crashInfo: { error: string } }).crashInfo.error).toBe(testCase.message);
      const logged = await waitFor(() => {
        const messages = bridge.logs().map((log) => log.message);
        expect(messages).toContain('Application crashed');
        return messages;
      });
      const outcome = testCase.save === caught[2].save ? 'Failed to save crash state' : 'Crash state saved';
      await waitFor(() => expect(bridge.logs().map((log) => log.message)).toContain(outcome));
      expect(logged[0]).toBe('Application crashed');
    });
  }

  it('Try Again builds the tree anew, and a recurring error is saved again', async () => {
    const { view, bridge } = renderBoundary(<Throws when="render" />);
    await view.findByText('Something went wrong');
    fireEvent.click(view.getByText('Try Again'));
    await view.findByText('Something went wrong');
    await waitFor(() => expect(saves(bridge)).toHaveLength(2));

    failing = false;
    fireEvent.click(view.getByText('Try Again'));
    await view.findByTestId('child');
    expect(mounts).toBe(1);
  });

  it('Reload Application reloads the page', async () => {
    let reloads = 0;
    installScriptedBridge({ save_emergency_data: () => null });
    const view = render(
      <AppErrorBoundary reload={() => (reloads += 1)}>
        <Throws when="render" />
      </AppErrorBoundary>,
    );
    fireEvent.click(await view.findByText('Reload Application'));
    expect(reloads).toBe(1);
  });

  it('leaves an error of an event handler alone', async () => {
    const { view, bridge } = renderBoundary(<ThrowsInHandler />);
    const swallow = (event: ErrorEvent) => event.preventDefault();
    window.addEventListener('error', swallow);
    try {
      fireEvent.click(view.getByText('click'));
    } catch {
      // The handler's error reaches the caller of the event, not the boundary.
    }
    window.removeEventListener('error', swallow);
    await view.findByText('clicked');
    expect(view.queryByText('Something went wrong')).toBeNull();
    expect(saves(bridge)).toHaveLength(0);
  });
});
