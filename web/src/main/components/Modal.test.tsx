// @vitest-environment happy-dom
import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { Modal } from './Modal';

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
});
