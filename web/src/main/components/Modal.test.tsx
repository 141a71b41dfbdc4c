// @vitest-environment happy-dom
import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { Modal, useEscapeLayer } from './Modal';

describe('Modal', () => {
  afterEach(() => cleanup());

  const cases: {
    name: string;
    dismissible: boolean;
    act: (overlay: Element) => void;
    closes: boolean;
    reachesPage: boolean;
  }[] = [
    { name: 'Escape closes a dismissible modal', dismissible: true, act: () => fireEvent.keyDown(document.body, { key: 'Escape' }), closes: true, reachesPage: false },
    { name: 'a click outside closes a dismissible modal', dismissible: true, act: (overlay) => fireEvent.mouseDown(overlay), closes: true, reachesPage: true },
    { name: 'Escape leaves a modal that must stay', dismissible: false, act: () => fireEvent.keyDown(document.body, { key: 'Escape' }), closes: false, reachesPage: false },
    { name: 'a click outside leaves a modal that must stay', dismissible: false, act: (overlay) => fireEvent.mouseDown(overlay), closes: false, reachesPage: true },
    {
      name: 'Ctrl+Escape passes through to the page and closes nothing',
      dismissible: true,
      act: () => fireEvent.keyDown(document.body, { key: 'Escape', ctrlKey: true }),
      closes: false,
      reachesPage: true,
    },
  ];
  it('Escape closes only the innermost of nested modals, and leaves a field that handles it alone', () => {
    const closed: string[] = [];
    const view = render(
      <Modal open onClose={() => closed.push('outer')}>
        <input data-own-escape aria-label="own" />
        <Modal open onClose={() => closed.push('inner')}>
          <p>inner</p>
        </Modal>
      </Modal>,
    );
    fireEvent.keyDown(view.getByLabelText('own'), { key: 'Escape' });
    expect(closed).toEqual([]);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(closed).toEqual(['inner']);
  });

  // Two dialogs of the page, the second opened while the first is open: wherever it is written in the tree, it is
  // painted above, takes the focus, leaves the first inert, and one Escape
  // closes it alone.
  let closed: string[] = [];
  const Pair = ({ first, second, secondWrittenFirst }: { first: boolean; second: boolean; secondWrittenFirst: boolean }) => {
    const a = (
      <Modal key="first" open={first} onClose={() => closed.push('first')}>
        <button type="button">First</button>
      </Modal>
    );
    const b = (
      <Modal key="second" open={second} onClose={() => closed.push('second')}>
        <button type="button">Second</button>
      </Modal>
    );
    return <div>{secondWrittenFirst ? [b, a] : [a, b]}</div>;
  };
  it.each([
    { name: 'written before the open one', secondWrittenFirst: true },
    { name: 'written after the open one', secondWrittenFirst: false },
  ])('a dialog opened meanwhile and $name goes on top', ({ secondWrittenFirst }) => {
    closed = [];
    const view = render(<Pair first second={false} secondWrittenFirst={secondWrittenFirst} />);
    const card = (name: string) => view.getByText(name, { selector: 'button' }).closest('[role="dialog"]')!;
    view.getByText('First', { selector: 'button' }).focus();
    view.rerender(<Pair first second secondWrittenFirst={secondWrittenFirst} />);
    const level = (name: string) => Number((card(name).parentElement as HTMLElement).style.zIndex);
    expect(level('Second')).toBeGreaterThan(level('First'));
    expect(card('Second').contains(document.activeElement)).toBe(true);
    expect(card('First').closest('[inert]')).not.toBeNull();
    expect(card('Second').closest('[inert]')).toBeNull();

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(closed).toEqual(['second']);
    view.rerender(<Pair first second={false} secondWrittenFirst={secondWrittenFirst} />);
    expect(card('First').closest('[inert]')).toBeNull();
    expect(document.activeElement?.textContent).toBe('First');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(closed).toEqual(['second', 'first']);
  });

  it('keeps the focus inside: Tab and Shift+Tab cycle in the card, and the view behind is inert until it closes', () => {
    const Page = ({ open, inner }: { open: boolean; inner: boolean }) => (
      <div>
        <main>
          <button type="button">Add Macro</button>
        </main>
        <ol data-outside-modals />
        <Modal open={open}>
          <button type="button">Close</button>
          <input aria-label="Name" />
          <button type="button" disabled>
            Delete
          </button>
          <button type="button">Save</button>
          <Modal open={inner}>
            <button type="button">Keep steps</button>
          </Modal>
        </Modal>
      </div>
    );
    const view = render(<Page open inner={false} />);
    const named = (name: string) => view.getByText(name, { selector: 'button' });
    const main = view.container.querySelector('main')!;
    expect(main.hasAttribute('inert')).toBe(true);
    expect(view.container.querySelector('ol')!.hasAttribute('inert')).toBe(false);

    // As this window sends them: Shift+Tab comes with the key "Unidentified" and the code "Tab".
    const tab = (shiftKey = false) =>
      fireEvent.keyDown(document.activeElement ?? document.body, { key: shiftKey ? 'Unidentified' : 'Tab', code: 'Tab', shiftKey });
    const cases = [
      { from: () => named('Close'), shiftKey: true, to: 'Save' },
      { from: () => named('Save'), shiftKey: false, to: 'Close' },
      // From the card itself, as right after opening.
      { from: () => view.getByRole('dialog'), shiftKey: true, to: 'Save' },
      { from: () => view.getByRole('dialog'), shiftKey: false, to: 'Close' },
    ];
    for (const { from, shiftKey, to } of cases) {
      from().focus();
      tab(shiftKey);
      expect(document.activeElement?.textContent).toBe(to);
    }
    // The focus sent behind the dialog comes back to it.
    named('Add Macro').focus();
    expect(view.getByRole('dialog').contains(document.activeElement)).toBe(true);

    // An inner dialog takes the cycle and leaves the outer one inert behind it.
    view.rerender(<Page open inner />);
    const [outer, inner] = view.getAllByRole('dialog');
    named('Keep steps').focus();
    tab();
    expect(document.activeElement?.textContent).toBe('Keep steps');
    expect(named('Save').closest('[inert]')).not.toBeNull();
    expect(inner.closest('[inert]')).toBeNull();
    view.rerender(<Page open inner={false} />);
    expect(outer.closest('[inert]')).toBeNull();
    expect(main.hasAttribute('inert')).toBe(true);
    view.rerender(<Page open={false} inner={false} />);
    expect(main.hasAttribute('inert')).toBe(false);
  });

  for (const testCase of cases) {
    it(testCase.name, () => {
      let closed = 0;
      let pageSaw = 0;
      const onPage = () => (pageSaw += 1);
      document.addEventListener('keydown', onPage);
      document.addEventListener('mousedown', onPage);
      render(
        <Modal open dismissible={testCase.dismissible} onClose={() => (closed += 1)}>
          <p>body</p>
        </Modal>,
      );
      testCase.act(document.querySelector('.modal-overlay')!);
      document.removeEventListener('keydown', onPage);
      document.removeEventListener('mousedown', onPage);
      expect(closed).toBe(testCase.closes ? 1 : 0);
      expect(pageSaw > 0).toBe(testCase.reachesPage);
    });
  }

  // A menu, picker or popover: Escape closes it before the dialog around it, by the same rules as the dialogs'. A
  // second Escape path beside the stack closed a layer on Ctrl+Escape too, and kept that stop key from the page.
  describe('a layer inside or outside a dialog', () => {
    function Layer({ onClose }: { onClose: () => void }) {
      useEscapeLayer(true, onClose);
      return <p>layer</p>;
    }
    const layerCases: { name: string; inDialog: boolean; key: { key: string; ctrlKey?: boolean }; closed: string[]; reachesPage: boolean }[] = [
      { name: 'Escape in a dialog closes the layer alone', inDialog: true, key: { key: 'Escape' }, closed: ['layer'], reachesPage: false },
      { name: 'Ctrl+Escape in a dialog passes through and closes nothing', inDialog: true, key: { key: 'Escape', ctrlKey: true }, closed: [], reachesPage: true },
      { name: 'Escape outside any dialog closes the layer', inDialog: false, key: { key: 'Escape' }, closed: ['layer'], reachesPage: false },
      { name: 'Ctrl+Escape outside any dialog passes through and closes nothing', inDialog: false, key: { key: 'Escape', ctrlKey: true }, closed: [], reachesPage: true },
    ];
    for (const { name, inDialog, key, closed, reachesPage } of layerCases) {
      it(name, () => {
        const seen: string[] = [];
        const layer = <Layer onClose={() => seen.push('layer')} />;
        render(inDialog ? <Modal open onClose={() => seen.push('dialog')}>{layer}</Modal> : layer);
        let reached = false;
        const onPage = () => {
          reached = true;
        };
        window.addEventListener('keydown', onPage);
        fireEvent.keyDown(document.body, key);
        window.removeEventListener('keydown', onPage);
        expect(seen).toEqual(closed);
        expect(reached).toBe(reachesPage);
      });
    }
  });
});
