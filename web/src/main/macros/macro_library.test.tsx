// @vitest-environment happy-dom
// The macro library over a scripted back end: loading and saving, the recording flow into the editor's draft, the
// shortcut check and the test playback.
import { act, cleanup, fireEvent, render, waitFor, within } from '@testing-library/preact';
import { options } from 'preact';
import { useMemo, useState } from 'preact/hooks';
import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import type { AppStateRecord, MacroEventGroup, MacroRecord } from '../../contracts';
import { EVENT_RECEIVER_NAME } from '../../bridge';
import { RunContext, type RunPage } from '../shared/RunContext';
import type { RunPhase } from '../shared/run_state';
import { ShellContext, type PendingAction, type ShellState } from '../shared/shell_context';
import { runSettings } from '../test_support/app_answers';
import { failWith, held, installScriptedBridge, rawReply, type Answer } from '../test_support/scripted_bridge';
import { toastQueue } from '../services/toasts';
import { MacroEditorDialog } from './MacroEditorDialog';
import { MacroLibraryProvider } from './MacroLibraryProvider';
import { STORE_OVERDUE_MS } from './use_macro_manager';
import { MacrosView } from './MacrosView';
import { StopShortcutDialog } from './recording_dialogs';

// `runPhase`: the page follows a run in that phase, as the run context tells it; none: the page has no runs.
function Harness({ runPhase }: { runPhase?: RunPhase }) {
  const [pendingAction, setPendingAction] = useState<PendingAction | null>(null);
  const shell = useMemo<ShellState>(
    () => ({
      activePage: 'macros',
      navigate: () => {},
      pendingAction,
      setPendingAction,
      needsPermissions: false,
      checkStatus: async () => null,
    }),
    [pendingAction],
  );
  const library = (
    <MacroLibraryProvider>
      <MacrosView />
      <MacroEditorDialog />
      <StopShortcutDialog />
    </MacroLibraryProvider>
  );
  return (
    <ShellContext.Provider value={shell}>
      {runPhase ? <RunContext.Provider value={{ controller: { runState: runPhase } } as unknown as RunPage}>{library}</RunContext.Provider> : library}
    </ShellContext.Provider>
  );
}

const settings = runSettings;

function stored(id: string, order: number, extra: Partial<MacroRecord> = {}): MacroRecord {
  return { id, name: `Stored ${id}`, colorId: 'peach', colorHex: '#FF825F', iconId: 'bell', active: true, order, rawEvents: [{ time: 0, type: 1 }], ...extra };
}

function group(type: MacroEventGroup['type'], summary: string, indices: number[]): MacroEventGroup {
  return {
    id: `g-${summary}`,
    type,
    summary,
    startTime: indices[0] ?? 0,
    endTime: indices[indices.length - 1] ?? 0,
    events: indices.map((index) => ({ time: index, type: 10, keyCode: index })),
    eventIndices: indices,
  };
}

function start(answers: Record<string, Answer>, runPhase?: RunPhase) {
  vi.stubGlobal('alert', vi.fn());
  const bridge = installScriptedBridge({
    'plugin:event|listen': () => null,
    'plugin:event|unlisten': () => null,
    'plugin:notification|notify': () => null,
    save_app_state: () => null,
    ...answers,
  });
  const view = render(<Harness runPhase={runPhase} />);
  const saves = () => bridge.calls.filter((call) => call.cmd === 'save_app_state').map((call) => call.args.state as AppStateRecord);
  return { bridge, view, saves };
}

const settle = () => act(async () => {});

describe('the macro library', () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    delete (globalThis as Record<string, unknown>).webkit;
  });

  it('after a failed load saves nothing until a retried load succeeds, and keeps what was made meanwhile', async () => {
    let failing = true;
    const { view, saves } = start({
      load_app_state: () => {
        if (failing) throw 'Failed to open database';
        return { macros: [stored('a', 0)], settings, window: null };
      },
    });
    await view.findByText('Your saved macros could not be loaded. Nothing is saved until they load.');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.click(await view.findByText('Save'));
    await settle();
    expect(view.getByText('Macro 1')).toBeTruthy();
    expect(saves()).toEqual([]);

    failing = false;
    fireEvent.click(view.getByText('Retry'));
    await waitFor(() => expect(saves()).toHaveLength(1));
    expect(saves()[0].macros.map((macro) => [macro.name, macro.order])).toEqual([
      ['Stored a', 0],
      ['Macro 1', 1],
    ]);
    expect(view.queryByText('Retry')).toBeNull();
  });

  it('saves nothing back after loading, then each library change at once', async () => {
    const { view, saves } = start({ load_app_state: () => ({ macros: [stored('a', 0), stored('b', 1, { active: false })], settings, window: null }) });
    await view.findByText('Stored b');
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(saves()).toEqual([]);
    const card = view.container.querySelector('[data-macro-id="b"]')!;
    fireEvent.dblClick(card);
    await waitFor(() => expect(saves()).toHaveLength(1));
    expect(saves()[0].macros.map((macro) => macro.active)).toEqual([true, true]);
    expect(saves()[0].settings).toEqual(settings);
  });

  // A double click as the window sends it: each click with its count, then the double click, where the pointer was
  // at the second press. The first click opens the details panel; the second lands wherever the cards are then.
  it('a double click acts on the card that took its first click, and that click moves no card', async () => {
    const cases = [
      { name: 'both clicks on one card', first: 'b', second: 'b' },
      { name: 'the second click on the next card', first: 'b', second: 'c' },
    ];
    for (const { name, first, second } of cases) {
      const { view, saves } = start({
        load_app_state: () => ({ macros: [stored('a', 0), stored('b', 1), stored('c', 2)], settings, window: null }),
      });
      await view.findByText('Stored c');
      const card = (id: string) => view.container.querySelector(`.macro-card[data-macro-id="${id}"]`)!;
      // The panel's place is taken before any card is chosen: opening it pushes nothing down.
      expect(view.container.querySelector('.macros-view__scroll')!.previousElementSibling!.className, name).toContain('macro-details');
      for (const detail of [1, 2]) {
        const target = card(detail === 1 ? first : second);
        fireEvent.mouseDown(target, { detail });
        fireEvent.mouseUp(target, { detail });
        fireEvent.click(target, { detail });
      }
      fireEvent.dblClick(card(second), { detail: 2 });
      await waitFor(() => expect(saves(), name).toHaveLength(1));
      expect(saves()[0].macros.map((macro) => [macro.id, macro.active]), name).toEqual([
        ['a', true],
        ['b', false],
        ['c', true],
      ]);
      expect(view.getByRole('region').getAttribute('aria-label'), name).toBe('Stored b details');
      cleanup();
    }
  });

  it('sends a save while the window paints no frames, as a hidden window does', async () => {
    const { view, saves } = start({ load_app_state: () => ({ macros: [stored('a', 0, { active: false })], settings, window: null }) });
    await view.findByText('Stored a');
    vi.stubGlobal('requestAnimationFrame', () => 0);
    fireEvent.dblClick(view.container.querySelector('[data-macro-id="a"]')!);
    await waitFor(() => expect(saves()).toHaveLength(1));
    expect(saves()[0].macros.map((macro) => macro.active)).toEqual([true]);
  });

  const stopKeyEndings = [
    { ending: 'the stop key itself', last: 'Press Ctrl + Escape', lastKey: { keyCode: 53, modifiers: ['ctrl'] }, asks: true },
    { ending: 'Escape after Ctrl+S', last: 'Press Escape', lastKey: { keyCode: 53, modifiers: [] }, asks: false },
  ];
  it.each(stopKeyEndings)('records into the draft; a recording ending in $ending asks about the stop key: $asks', async ({ last, lastKey, asks }) => {
    const groups = [
      group('keystroke_sequence', 'Type hello', [0, 1]),
      group('mouse_click', 'Click OK', [2, 3]),
      { ...group('key_press', 'Press Ctrl + S', [4]), metadata: { keyCode: 1, modifiers: ['ctrl'] } },
      { ...group('key_press', last, [5]), metadata: lastKey },
    ];
    const events = [0, 1, 2, 3, 4, 5].map((time) => ({ time, type: 10 }));
    const { view, bridge, saves } = start({
      load_app_state: () => ({ macros: [], settings, window: null }),
      start_recording: () => ({ success: true, message: 'Recording started (intent mode)', data: { recording: true } }),
      stop_recording: () => ({ success: true, data: { events, eventCount: 6, groupedEvents: groups, mode: 'intent' } }),
    });
    await view.findByText('No macros yet. Click "Add Macro" to create your first automation.');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.click(await view.findByText('Record Steps'));
    await view.findByText('Recording in progress...');
    fireEvent.click(view.getByText('Stop Recording'));
    await view.findByText('Recorded Steps (4)');
    await settle();
    expect(view.queryByText('Stop shortcut detected') !== null).toBe(asks);
    if (asks) {
      fireEvent.click(view.getByText('Remove from macro'));
      await view.findByText('Recorded Steps (3)');
    }
    fireEvent.click(view.getByText('Save'));
    await waitFor(() => expect(saves()).toHaveLength(1));
    const [macro] = saves()[0].macros;
    const kept = asks ? 3 : 4;
    expect(macro.groupedEvents!.map((step) => step.summary)).toEqual(groups.slice(0, kept).map((step) => step.summary));
    expect(macro.rawEvents!.map((event) => event.time)).toEqual(asks ? [0, 1, 2, 3, 4] : [0, 1, 2, 3, 4, 5]);
    expect(bridge.names()).toContain('plugin:notification|notify');
  });

  const stopKeyCases: { name: string; press: () => void; stops: boolean }[] = [
    { name: 'the back end told of the stop key', press: () => (globalThis as unknown as Record<string, (e: string, p: unknown) => void>)[EVENT_RECEIVER_NAME]('recording_stop_requested', null), stops: true },
    { name: 'Control+Shift+Escape in the window', press: () => fireEvent.keyDown(window, { key: 'Escape', ctrlKey: true, shiftKey: true }), stops: true },
    { name: 'Control+Escape in the window', press: () => fireEvent.keyDown(window, { key: 'Escape', ctrlKey: true }), stops: true },
    { name: 'Super+Escape in the window', press: () => fireEvent.keyDown(window, { key: 'Escape', metaKey: true }), stops: false },
  ];
  it.each(stopKeyCases)('the stop key while recording: $name', async ({ press, stops }) => {
    const events = [{ time: 0, type: 10, keyCode: 4 }];
    const groups = [group('keystroke_sequence', 'Type h', [0])];
    const { view, bridge } = start({
      load_app_state: () => ({ macros: [], settings, window: null }),
      start_recording: () => ({ success: true, message: 'Recording started (intent mode)', data: { recording: true } }),
      stop_recording: () => ({ success: true, data: { events, eventCount: 1, groupedEvents: groups, mode: 'intent' } }),
    });
    await view.findByText('No macros yet. Click "Add Macro" to create your first automation.');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.click(await view.findByText('Record Steps'));
    await view.findByText('Recording in progress...');
    // The window's key handler is in place once the recording has rendered; the key is pressed until then.
    if (stops) {
      await waitFor(() => {
        if (!bridge.names().includes('stop_recording')) press();
        expect(bridge.names()).toContain('stop_recording');
      });
      await view.findByText('Recorded Steps (1)');
      expect(bridge.names().filter((name) => name === 'stop_recording')).toHaveLength(1);
    } else {
      for (let round = 0; round < 10; round += 1) {
        press();
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      expect(bridge.names()).not.toContain('stop_recording');
      expect(view.queryByText('Recording in progress...')).not.toBeNull();
    }
  });

  it('tests the draft without minor steps and ends the busy state', async () => {
    const { view, bridge } = start({
      load_app_state: () => ({
        macros: [stored('a', 0, { groupedEvents: [group('mouse_click', 'Click', [3]), group('mouse_move', 'Move', [4]), group('key_press', 'Key', [6])] })],
        settings,
        window: null,
      }),
      play_macro: () => 'Playing back 2 events',
    });
    await view.findByText('Stored a');
    fireEvent.click(view.container.querySelector('[data-macro-id="a"]')!);
    fireEvent.click(await view.findByText('Test'));
    await waitFor(() => expect(bridge.names()).toContain('play_macro'));
    const played = bridge.calls.find((call) => call.cmd === 'play_macro')!.args.events as { time: number }[];
    expect(played.map((event) => event.time)).toEqual([0, 3]);
    await waitFor(() => expect((view.getByText('Add Macro').closest('button') as HTMLButtonElement).disabled).toBe(false));
  });

  const checks: { name: string; answer: Answer; error: string | null }[] = [
    { name: 'a free shortcut is taken', answer: () => true, error: null },
    { name: 'a taken shortcut is refused', answer: () => false, error: 'This shortcut is already used by another macro' },
    { name: 'a failed check refuses it', answer: failWith('Failed to open database'), error: 'Failed to validate shortcut' },
  ];
  it.each(checks)('captures Ctrl+Shift+1: $name', async ({ answer, error }) => {
    const { view, bridge } = start({ load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }), is_shortcut_available: answer });
    await view.findByText('Stored a');
    fireEvent.click(view.getByLabelText('Edit Stored a'));
    const field = (await view.findByPlaceholderText('Click to set a global shortcut...')) as HTMLInputElement;
    field.focus();
    fireEvent.click(field);
    fireEvent.keyDown(field, { key: '!', code: 'Digit1', ctrlKey: true, shiftKey: true });
    expect(field.value).toBe('Ctrl+Shift+1');
    fireEvent.blur(field);
    await settle();
    expect(bridge.calls.find((call) => call.cmd === 'is_shortcut_available')!.args).toEqual({ shortcut: 'CommandOrControl+Shift+1', excludeMacroId: 'a' });
    if (error) {
      await view.findByText(error);
      expect(field.value).toBe('');
    } else {
      await waitFor(() => expect(field.value).toBe('Ctrl+Shift+1'));
    }
  });

  it('Escape closes only the innermost dialog, and inside the shortcut field only ends the capture', async () => {
    const { view } = start({ load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }) });
    await view.findByText('Stored a');
    fireEvent.click(view.getByLabelText('Edit Stored a'));
    fireEvent.click(await view.findByLabelText('View raw data'));
    await view.findByText('Inspect the raw JSON data for this macro.');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await waitFor(() => expect(view.queryByText('Inspect the raw JSON data for this macro.')).toBeNull());
    const field = view.getByPlaceholderText('Click to set a global shortcut...') as HTMLInputElement;
    field.focus();
    fireEvent.click(field);
    await view.findByDisplayValue('Press a key combination...');
    fireEvent.keyDown(field, { key: 'Escape', ctrlKey: true });
    await settle();
    expect(view.getByText('Edit macro')).toBeTruthy();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await waitFor(() => expect(view.queryByText('Edit macro')).toBeNull());
  });

  it('shows names as text, never as markup', async () => {
    const { view } = start({ load_app_state: () => ({ macros: [stored('a', 0, { name: '<img src=x onerror=alert(1)>' })], settings, window: null }) });
    await view.findByText('<img src=x onerror=alert(1)>');
    expect(view.container.querySelector('img')).toBeNull();
  });

  const editorTitle = 'Add macro';
  const receive = (event: string, payload: unknown) =>
    (globalThis as unknown as Record<string, (e: string, p: unknown) => void>)[EVENT_RECEIVER_NAME](event, payload);
  const recordingAnswers = (events: { time: number; type: number }[], groups: MacroEventGroup[]) => ({
    load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }),
    start_recording: () => ({ success: true, data: { recording: true } }),
    stop_recording: () => ({ success: true, data: { events, eventCount: events.length, groupedEvents: groups, mode: 'intent' } }),
  });
  // A new macro's editor with one recorded step that no save has kept.
  const recordIntoNewMacro = async (view: ReturnType<typeof render>) => {
    await view.findByText('Stored a');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.click(await view.findByText('Record Steps'));
    fireEvent.click(await view.findByText('Stop Recording'));
    await view.findByText('Recorded Steps (1)');
  };
  const closings = [
    { stage: 'while recording', stop: false, press: 'Close' },
    { stage: 'while recording', stop: false, press: 'Cancel' },
    { stage: 'with recorded steps not yet saved', stop: true, press: 'Close' },
    { stage: 'with recorded steps not yet saved', stop: true, press: 'Cancel' },
  ];
  // Escape as this window sends it.
  const pressEscape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape', code: 'Escape' });
  it.each(closings)('keeps a new recording $stage: Escape and a click beside do nothing or ask, $press stops and asks', async ({ stop, press }) => {
    const groups = [group('keystroke_sequence', 'Type hello', [0, 1]), group('mouse_click', 'Click OK', [2, 3])];
    const events = [0, 1, 2, 3].map((time) => ({ time, type: 10 }));
    const { view, bridge } = start(recordingAnswers(events, groups));
    await view.findByText('Stored a');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.click(await view.findByText('Record Steps'));
    await view.findByText('Recording in progress...');
    expect((view.getByText('Save') as HTMLButtonElement).disabled).toBe(true);
    if (stop) {
      fireEvent.click(view.getByText('Stop Recording'));
      await view.findByText('Recorded Steps (2)');
    }
    // While recording they do nothing; with the steps recorded they ask as Cancel does.
    for (const dismiss of [pressEscape, () => fireEvent.mouseDown(document.querySelector('.modal-overlay')!)]) {
      dismiss();
      await settle();
      if (stop) {
        fireEvent.click(await view.findByText('Keep steps'));
        await waitFor(() => expect(view.queryByText('Discard recorded steps?')).toBeNull());
      } else {
        expect(view.queryByText('Discard recorded steps?')).toBeNull();
      }
    }
    expect(view.getByText(editorTitle)).toBeTruthy();
    expect(view.getByText(stop ? 'Recorded Steps (2)' : 'Recording in progress...')).toBeTruthy();
    expect(bridge.names().filter((name) => name === 'stop_recording')).toHaveLength(stop ? 1 : 0);

    const pressClose = () => fireEvent.click(press === 'Close' ? view.getByLabelText('Close') : view.getByText('Cancel'));
    pressClose();
    await view.findByText('Discard recorded steps?');
    expect(bridge.names().filter((name) => name === 'stop_recording')).toHaveLength(1);
    fireEvent.click(view.getByText('Keep steps'));
    await waitFor(() => expect(view.queryByText('Discard recorded steps?')).toBeNull());
    expect(view.getByText('Recorded Steps (2)')).toBeTruthy();
    expect(view.getByText(editorTitle)).toBeTruthy();
    pressClose();
    fireEvent.click(await view.findByText('Discard'));
    await waitFor(() => expect(view.queryByText(editorTitle)).toBeNull());
    expect(bridge.names().filter((name) => name === 'stop_recording')).toHaveLength(1);
  });

  type View = ReturnType<typeof render>;
  const details = (view: View) => within(view.getByRole('region', { name: 'Stored b details' }));
  const leavingPaths: { path: string; press: (view: View) => void; after: (view: View) => void }[] = [
    { path: 'the Add Macro button', press: (view) => fireEvent.click(view.getByText('Add Macro')), after: (view) => view.getByText('Add macro') },
    { path: 'the add card', press: (view) => fireEvent.click(view.getByLabelText('Add macro')), after: (view) => view.getByText('Add macro') },
    { path: "another card's Edit", press: (view) => fireEvent.click(view.getByLabelText('Edit Stored b')), after: (view) => view.getByDisplayValue('Stored b') },
    { path: "the details' Edit", press: (view) => fireEvent.click(details(view).getByText('Edit')), after: (view) => view.getByDisplayValue('Stored b') },
    { path: "the details' View steps", press: (view) => fireEvent.click(details(view).getByText('View steps →')), after: (view) => view.getByDisplayValue('Stored b') },
    { path: "the details' shortcut Edit", press: (view) => fireEvent.click(details(view).getByText('Edit →')), after: (view) => view.getByDisplayValue('Stored b') },
    {
      path: "the details' Delete",
      press: (view) => fireEvent.click(details(view).getByText('Delete')),
      after: (view) => {
        expect(view.queryByText('Edit macro')).toBeNull();
        expect(view.container.querySelector('[data-macro-id="b"]')).toBeNull();
      },
    },
    { path: 'Cancel', press: (view) => fireEvent.click(view.getByText('Cancel')), after: (view) => expect(view.queryByText('Edit macro')).toBeNull() },
    { path: 'the close button', press: (view) => fireEvent.click(view.getByLabelText('Close')), after: (view) => expect(view.queryByText('Edit macro')).toBeNull() },
  ];
  const leavingCases = leavingPaths.flatMap((path) => [
    { ...path, stage: 'while recording', stop: false },
    { ...path, stage: 'with recorded steps not yet saved', stop: true },
  ]);
  it.each(leavingCases)('$path $stage stops the recording and asks before the steps are dropped', async ({ press, after, stop }) => {
    const groups = [group('keystroke_sequence', 'Type hello', [0, 1])];
    const { view, bridge } = start({
      ...recordingAnswers([0, 1].map((time) => ({ time, type: 10 })), groups),
      load_app_state: () => ({ macros: [stored('a', 0), stored('b', 1)], settings, window: null }),
    });
    fireEvent.click(await view.findByRole('button', { name: 'Stored b' }));
    await view.findByRole('region', { name: 'Stored b details' });
    fireEvent.click(view.getByLabelText('Edit Stored a'));
    fireEvent.click(await view.findByText('Record Steps'));
    await view.findByText('Recording in progress...');
    if (stop) {
      fireEvent.click(view.getByText('Stop Recording'));
      await view.findByText('Recorded Steps (1)');
    }
    press(view);
    await view.findByText('Discard recorded steps?');
    const stops = () => bridge.names().filter((name) => name === 'stop_recording').length;
    expect(stops()).toBe(1);
    fireEvent.click(view.getByText('Keep steps'));
    await waitFor(() => expect(view.queryByText('Discard recorded steps?')).toBeNull());
    expect(view.getByDisplayValue('Stored a')).toBeTruthy();
    expect(view.getByText('Recorded Steps (1)')).toBeTruthy();
    expect(view.container.querySelector('[data-macro-id="b"]')).not.toBeNull();
    press(view);
    fireEvent.click(await view.findByText('Discard'));
    await waitFor(() => after(view));
    expect(stops()).toBe(1);
  });

  // What the editor's live region says, each text once, from the element given (inside the editor) on.
  const listenToAnnouncements = (inEditor: Element) => {
    const region = inEditor.closest('.macro-editor')!.querySelector('.macro-editor__announcement')!;
    const spoken: string[] = [];
    const observer = new MutationObserver(() => {
      if (region.textContent && region.textContent !== spoken.at(-1)) spoken.push(region.textContent);
    });
    observer.observe(region, { subtree: true, childList: true, characterData: true });
    return { spoken, observer };
  };

  it('announces the start and the end of a recording, not each count or second in between', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const events = [0, 1].map((time) => ({ time, type: 10 }));
      const { view } = start(recordingAnswers(events, [group('keystroke_sequence', 'Type hi', [0, 1])]));
      await view.findByText('Stored a');
      fireEvent.click(view.getByText('Add Macro'));
      const { spoken, observer } = listenToAnnouncements(await view.findByText('Record Steps'));
      fireEvent.click(view.getByText('Record Steps'));
      await view.findByText('Recording in progress...');
      for (let second = 1; second <= 5; second += 1) {
        receive('recording-progress', { eventCount: second });
        await act(async () => {
          vi.advanceTimersByTime(1000);
        });
      }
      await view.findByText('5 events · 0:05');
      // The ticking count is shown, not spoken.
      expect(view.getByText('5 events · 0:05').closest('[role="status"], [aria-live]')).toBeNull();
      fireEvent.click(view.getByText('Stop Recording'));
      await view.findByText('Recorded Steps (1)');
      await settle();
      observer.disconnect();
      expect(spoken).toEqual(['Recording started', 'Recording stopped: 2 events recorded']);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    { name: 'a stop that fails is announced as failed', stopFails: true, spoken: ['Recording started', 'Failed to stop recording'] },
    { name: 'a stop that succeeds tells its count', stopFails: false, spoken: ['Recording started', 'Recording stopped: 1 event recorded'] },
  ])('$name', async ({ stopFails, spoken: expected }) => {
    const answers = recordingAnswers([{ time: 0, type: 10 }], [group('key_press', 'Press A', [0])]);
    const { view } = start({ ...answers, stop_recording: stopFails ? () => ({ success: false, error: 'Recorder not answering' }) : answers.stop_recording });
    await view.findByText('Stored a');
    fireEvent.click(view.getByText('Add Macro'));
    const { spoken, observer } = listenToAnnouncements(await view.findByText('Record Steps'));
    fireEvent.click(view.getByText('Record Steps'));
    await view.findByText('Recording in progress...');
    await settle();
    fireEvent.click(view.getByText('Stop Recording'));
    await waitFor(() => expect(spoken).toEqual(expected));
    observer.disconnect();
  });

  // The start event of a recording may reach the page after its stop; a recording started from the tray after a
  // stop sends the same event. The back end's state tells which it is.
  it.each([
    { name: 'a late start event after the stop leaves the recording stopped', recordingNow: false },
    { name: 'a start from the tray after the stop is followed', recordingNow: true },
  ])('$name', async ({ recordingNow }) => {
    let recordingInBackEnd = false;
    const { view } = start({
      ...recordingAnswers([{ time: 0, type: 10 }], [group('key_press', 'Press A', [0])]),
      get_automation_status: () => ({ state: 'ready', recording: recordingInBackEnd, playback: false, accessibility_enabled: true, ready: true, last_error: null, recorded_event_count: 0 }),
    });
    await view.findByText('Stored a');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.click(await view.findByText('Record Steps'));
    await view.findByText('Recording in progress...');
    fireEvent.click(view.getByText('Stop Recording'));
    await view.findByText('Recorded Steps (1)');
    recordingInBackEnd = recordingNow;
    receive('recording_started', { success: true, data: { recording: true } });
    await settle();
    await settle();
    expect(view.queryByText('Recording in progress...') !== null).toBe(recordingNow);
  });

  it("keeps the last Test's outcome in the editor and the details panel until the next Test", async () => {
    let answer = "Playing back 2 events; 2 clicks did not play: 'View' not found, 'Line Numbers' is covered by Pelliquart's window";
    const { view, bridge } = start({
      load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: [group('mouse_click', 'Click View', [0]), group('mouse_click', 'Click Line Numbers', [1])] })], settings, window: null }),
      play_macro: () => answer,
    });
    const outcome = "Last Test: 2 clicks did not play: 'View' not found, 'Line Numbers' is covered by Pelliquart's window";
    fireEvent.click(await view.findByRole('button', { name: 'Stored a' }));
    const details = await view.findByRole('region', { name: 'Stored a details' });
    fireEvent.click(within(details).getByText('Test'));
    await within(details).findByText(outcome);
    fireEvent.click(within(details).getByText('Edit'));
    await view.findByText('Edit macro');
    expect(view.getByRole('dialog').textContent).toContain(outcome);
    answer = 'Playing back 2 events';
    fireEvent.click(within(view.getByRole('dialog')).getByText('Test'));
    await waitFor(() => expect(bridge.names().filter((name) => name === 'play_macro')).toHaveLength(2));
    await within(view.getByRole('dialog')).findByText('Last Test: all 2 events played');
    expect(view.queryByText(outcome)).toBeNull();
  });

  it.each([
    { change: 'recorded over', act: async (view: View) => {
      fireEvent.click(within(view.getByRole('dialog')).getByText('Record Steps'));
      fireEvent.click(await view.findByText('Start Recording'));
      fireEvent.click(await view.findByText('Stop Recording'));
      await view.findByText('Recorded Steps (1)');
    } },
    { change: 'a step deleted', act: async (view: View) => {
      fireEvent.click(view.getAllByLabelText('Step actions')[0]);
      fireEvent.click(within(await view.findByRole('menu')).getByText('Delete'));
      await view.findByText('Recorded Steps (1)');
    } },
  ])("the stored macro's last Test is not shown above steps it did not play: $change", async ({ act: change }) => {
    const { view } = start({
      ...recordingAnswers([{ time: 0, type: 1 }], [group('mouse_click', 'Click Save', [0])]),
      load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: [group('mouse_click', 'Click View', [0]), group('mouse_click', 'Click OK', [1])] })], settings, window: null }),
      play_macro: () => 'Playing back 2 events',
    });
    fireEvent.click(await view.findByRole('button', { name: 'Stored a' }));
    const details = await view.findByRole('region', { name: 'Stored a details' });
    fireEvent.click(within(details).getByText('Test'));
    await within(details).findByText('Last Test: all 2 events played');
    fireEvent.click(within(details).getByText('Edit'));
    await view.findByText('Edit macro');
    expect(view.getByRole('dialog').textContent).toContain('Last Test: all 2 events played');
    await change(view);
    expect(view.getByRole('dialog').textContent).not.toContain('Last Test');
  });

  // A Test of the draft tells of its steps as they were: once they change (a step deleted or moved) the note goes,
  // and a Save of the changed steps keeps none for the stored macro.
  it.each([
    { leave: 'Cancel', change: null, kept: false },
    { leave: 'Save', change: null, kept: true },
    { leave: 'Save', change: 'Delete', kept: false },
    { leave: 'Save', change: 'Move down', kept: false },
  ])("a Test of an edited draft tells of the stored macro only once saved: $leave after $change", async ({ leave, change, kept }) => {
    const { view } = start({
      load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: [group('mouse_click', 'Click View', [0]), group('mouse_click', 'Click OK', [1])] })], settings, window: null }),
      play_macro: () => 'Playing back 2 events',
    });
    fireEvent.click(await view.findByRole('button', { name: 'Stored a' }));
    fireEvent.click(within(await view.findByRole('region', { name: 'Stored a details' })).getByText('Edit'));
    const dialog = await view.findByRole('dialog');
    fireEvent.click(within(dialog).getByText('Test'));
    await within(dialog).findByText('Last Test: all 2 events played');
    if (change) {
      fireEvent.click(view.getAllByLabelText('Step actions')[0]);
      fireEvent.click(within(await view.findByRole('menu')).getByText(change));
      await waitFor(() => expect(within(dialog).queryByText('Last Test: all 2 events played')).toBeNull());
    }
    fireEvent.click(within(dialog).getByText(leave));
    await waitFor(() => expect(view.queryByText('Edit macro')).toBeNull());
    const details = await view.findByRole('region', { name: 'Stored a details' });
    expect(within(details).queryByText('Last Test: all 2 events played') !== null).toBe(kept);
  });

  it("the details panel's Delete waits for a Test of its macro, as the editor's does", async () => {
    const playing = held<string>();
    const { view } = start({
      load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: [group('mouse_click', 'Click OK', [0])] })], settings, window: null }),
      play_macro: playing.answer,
    });
    fireEvent.click(await view.findByRole('button', { name: 'Stored a' }));
    const details = await view.findByRole('region', { name: 'Stored a details' });
    const deleteButton = () => within(details).getByText('Delete').closest('button')!;
    expect(deleteButton().disabled).toBe(false);
    fireEvent.click(within(details).getByText('Test'));
    await waitFor(() => expect(deleteButton().disabled).toBe(true));
    playing.release('Playing back 1 events');
    await waitFor(() => expect(deleteButton().disabled).toBe(false));
  });

  it('tells two Tests with the same outcome apart by the time each ran', async () => {
    const { view, bridge } = start({
      load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: [group('mouse_click', 'Click OK', [0])] })], settings, window: null }),
      play_macro: () => 'Playing back 1 events',
    });
    const now = vi.spyOn(Date, 'now');
    fireEvent.click(await view.findByRole('button', { name: 'Stored a' }));
    const details = await view.findByRole('region', { name: 'Stored a details' });
    const note = () => within(details).getByRole('status').textContent;
    const ranAt = [new Date(2026, 0, 5, 15, 5, 9).getTime(), new Date(2026, 0, 5, 15, 5, 41).getTime()];
    for (const [index, at] of ranAt.entries()) {
      now.mockReturnValue(at);
      fireEvent.click(within(details).getByText('Test'));
      await waitFor(() => expect(bridge.names().filter((name) => name === 'play_macro')).toHaveLength(index + 1));
      await waitFor(() => expect(note()).toBe(`Last Test: all 1 events played (3:05:${index === 0 ? '09' : '41'} PM)`));
    }
    now.mockRestore();
  });

  it('keeps the editor while its Test plays: Cancel, the close button and Escape wait alike', async () => {
    const playing = held<string>();
    const { view } = start({
      load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: [group('mouse_click', 'Click OK', [0])] })], settings, window: null }),
      play_macro: playing.answer,
    });
    await view.findByText('Stored a');
    fireEvent.click(view.getByLabelText('Edit Stored a'));
    const dialog = await view.findByRole('dialog');
    fireEvent.click(within(dialog).getByText('Test'));
    await within(dialog).findByText('Stop');
    const cancel = within(dialog).getByText('Cancel').closest('button')!;
    const close = within(dialog).getByLabelText('Close') as HTMLButtonElement;
    expect([cancel.disabled, close.disabled]).toEqual([true, true]);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    await settle();
    expect(view.getByText('Edit macro')).toBeTruthy();

    playing.release('Playing back 1 events');
    await within(dialog).findByText('Last Test: all 1 events played');
    expect([cancel.disabled, close.disabled]).toEqual([false, false]);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    await waitFor(() => expect(view.queryByText('Edit macro')).toBeNull());
  });

  // The back end drops a stop that comes before the playback has begun: the page asks again once it has.
  const stopCases = [
    { name: 'a Stop before the playback began', startedFirst: false, cancels: 2 },
    { name: 'a Stop while it plays', startedFirst: true, cancels: 1 },
  ];
  it.each(stopCases)('stops the Test: $name', async ({ startedFirst, cancels }) => {
    const playing = held<string>();
    const { view, bridge } = start({
      load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: [group('mouse_click', 'Click OK', [0])] })], settings, window: null }),
      play_macro: playing.answer,
      cancel_playback: () => null,
    });
    await view.findByText('Stored a');
    fireEvent.click(view.getByLabelText('Edit Stored a'));
    const dialog = await view.findByRole('dialog');
    fireEvent.click(within(dialog).getByText('Test'));
    await within(dialog).findByText('Stop');
    if (startedFirst) act(() => receive('playback_started', null));
    fireEvent.click(within(dialog).getByText('Stop'));
    await waitFor(() => expect(bridge.names()).toContain('cancel_playback'));
    if (!startedFirst) act(() => receive('playback_started', null));
    await settle();
    expect(bridge.names().filter((name) => name === 'cancel_playback')).toHaveLength(cancels);
    playing.fail('Failed to play macro: Playback cancelled');
    await within(dialog).findByText(/Test stopped/);
  });

  it('offers no Test while recording over stored steps, and neither lists nor counts them', async () => {
    const { view, bridge } = start({
      ...recordingAnswers([{ time: 0, type: 10 }], [group('key_press', 'Press A', [0])]),
      load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: [group('mouse_click', 'Click OK', [0])] })], settings, window: null }),
      play_macro: () => 'Playing back 1 events',
    });
    await view.findByText('Stored a');
    fireEvent.click(view.getByLabelText('Edit Stored a'));
    fireEvent.click(await view.findByText('Record Steps'));
    fireEvent.click(await view.findByText('Start Recording'));
    await view.findByText('Recording in progress...');
    // The steps being recorded over are not listed, nor counted.
    expect(view.getByText('No steps recorded yet.')).toBeTruthy();
    // Nor is the user sent to a Record Steps button that Stop Recording has taken the place of.
    expect(view.queryByText('Click "Record Steps" to capture your actions.')).toBeNull();
    expect(view.getByText('Recorded Steps (0)')).toBeTruthy();
    const test = view.getByText('Test').closest('button')!;
    expect(test.disabled).toBe(true);
    fireEvent.click(test);
    await settle();
    expect(bridge.names()).not.toContain('play_macro');
  });

  it('a leave path whose stop ends in the stop key asks about it first, then about discarding', async () => {
    const groups = [group('keystroke_sequence', 'Type hi', [0, 1]), { ...group('key_press', 'Press Ctrl + Escape', [2]), metadata: { keyCode: 53, modifiers: ['ctrl'] } }];
    const { view } = start({ ...recordingAnswers([0, 1, 2].map((time) => ({ time, type: 10 })), groups), load_app_state: () => ({ macros: [], settings, window: null }) });
    await view.findByText('No macros yet. Click "Add Macro" to create your first automation.');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.click(await view.findByText('Record Steps'));
    await view.findByText('Recording in progress...');
    fireEvent.click(view.getByText('Cancel'));
    await view.findByText('Stop shortcut detected');
    await settle();
    expect(view.queryByText('Discard recorded steps?')).toBeNull();
    fireEvent.click(view.getByText('Keep shortcut steps'));
    await view.findByText('Discard recorded steps?');
    expect(view.queryByText('Stop shortcut detected')).toBeNull();
    fireEvent.click(view.getByText('Keep steps'));
    await waitFor(() => expect(document.querySelector('.macro-editor__steps-title')?.textContent).toBe('Recorded Steps (2)'));
  });

  // A recording started during a run would take the run's own playback, and the run would then fail to play.
  const runPhaseCases: { phase: RunPhase; offered: boolean }[] = [
    { phase: 'countdown', offered: false },
    // The waits between a run's macros are part of this phase.
    { phase: 'running', offered: false },
    { phase: 'paused', offered: false },
    { phase: 'idle', offered: true },
    { phase: 'completed', offered: true },
  ];
  it.each(runPhaseCases)('Record Steps during a run that is $phase: offered $offered', async ({ phase, offered }) => {
    const { view, bridge } = start(
      {
        load_app_state: () => ({ macros: [], settings, window: null }),
        start_recording: () => ({ success: true, message: 'Recording started (intent mode)', data: { recording: true } }),
      },
      phase,
    );
    await view.findByText('No macros yet. Click "Add Macro" to create your first automation.');
    fireEvent.click(view.getByText('Add Macro'));
    const button = (await view.findByText('Record Steps')).closest('button')!;
    expect(button.disabled).toBe(!offered);
    fireEvent.click(button);
    await settle();
    expect(bridge.names().includes('start_recording')).toBe(offered);
  });

  it("shows the back end's refusal of a recording while a run is active, and stays ready to record", async () => {
    const { view } = start({
      load_app_state: () => ({ macros: [], settings, window: null }),
      start_recording: failWith('Cannot start recording while a run is active'),
    });
    await view.findByText('No macros yet. Click "Add Macro" to create your first automation.');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.click(await view.findByText('Record Steps'));
    await waitFor(() => expect(globalThis.alert).toHaveBeenCalledWith('Failed to start recording: Cannot start recording while a run is active'));
    expect(view.queryByText('Recording in progress...')).toBeNull();
    expect(view.getByText('Record Steps').closest('button')!.disabled).toBe(false);
  });

  it('closes at once after a recording that caught nothing', async () => {
    const { view, bridge } = start(recordingAnswers([], []));
    await view.findByText('Stored a');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.click(await view.findByText('Record Steps'));
    await view.findByText('Recording in progress...');
    fireEvent.click(view.getByLabelText('Close'));
    await waitFor(() => expect(view.queryByText(editorTitle)).toBeNull());
    expect(bridge.names()).toContain('stop_recording');
    expect(view.queryByText('Discard recorded steps?')).toBeNull();
  });

  it("follows the back end's recording: its count, and a recording the page did not know of", async () => {
    const groups = [group('keystroke_sequence', 'Type hello', [0, 1])];
    const events = [0, 1].map((time) => ({ time, type: 10 }));
    const { view, bridge } = start(recordingAnswers(events, groups));
    await view.findByText('Stored a');
    // The page was loaded again while the back end recorded: the count tells it.
    receive('recording-progress', { eventCount: 3 });
    fireEvent.click(view.getByLabelText('Edit Stored a'));
    await view.findByText('Recording in progress...');
    await view.findByText(/^3 events ·/);
    receive('recording-progress', { eventCount: 12 });
    await view.findByText(/^12 events ·/);
    // Opening another editor meanwhile stops the recording first and asks before its steps are dropped.
    fireEvent.click(view.getByText('Add Macro'));
    await view.findByText('Discard recorded steps?');
    expect(bridge.names().filter((name) => name === 'stop_recording')).toHaveLength(1);
    fireEvent.click(view.getByText('Keep steps'));
    await view.findByText('Recorded Steps (1)');
    expect(view.getByText('Edit macro')).toBeTruthy();
    // A count on its way when the recording ended does not switch recording on again.
    receive('recording-progress', { eventCount: 13 });
    await settle();
    expect(view.queryByText('Recording in progress...')).toBeNull();
    expect(bridge.names()).not.toContain('start_recording');
  });

  it("an Escape that closes a step's menu or a picker stays there; the next one closes the editor", async () => {
    const steps = [group('mouse_click', 'Click OK', [0]), group('key_press', 'Press A', [1])];
    const { view } = start({ load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: steps })], settings, window: null }) });
    await view.findByText('Stored a');
    fireEvent.click(view.getByLabelText('Edit Stored a'));
    fireEvent.click((await view.findAllByLabelText('Step actions'))[1]);
    await view.findByRole('menu');
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await waitFor(() => expect(view.queryByRole('menu')).toBeNull());
    fireEvent.click(view.getByText('Solar Peach'));
    await view.findByLabelText('Verdant Mint');
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await waitFor(() => expect(view.queryByLabelText('Verdant Mint')).toBeNull());
    expect(view.getByText('Edit macro')).toBeTruthy();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await waitFor(() => expect(view.queryByText('Edit macro')).toBeNull());
  });

  it('Escape right after a combination in the shortcut field drops it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const { view, bridge } = start({ load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }), is_shortcut_available: () => true });
      await view.findByText('Stored a');
      fireEvent.click(view.getByLabelText('Edit Stored a'));
      const field = (await view.findByPlaceholderText('Click to set a global shortcut...')) as HTMLInputElement;
      field.focus();
      fireEvent.click(field);
      fireEvent.keyDown(field, { key: '!', code: 'Digit1', ctrlKey: true, shiftKey: true });
      vi.advanceTimersByTime(100);
      fireEvent.keyDown(field, { key: 'Escape' });
      fireEvent.blur(field);
      vi.advanceTimersByTime(500);
      await settle();
      expect(bridge.names()).not.toContain('is_shortcut_available');
      expect(field.value).toBe('');
    } finally {
      vi.useRealTimers();
    }
  });

  it('Save reads "Saving..." until the store answers, and a double click saves one macro', async () => {
    const store = held<null>();
    const { view, saves } = start({ load_app_state: () => ({ macros: [], settings, window: null }), save_app_state: store.answer });
    await view.findByText('No macros yet. Click "Add Macro" to create your first automation.');
    fireEvent.click(view.getByText('Add Macro'));
    const save = await view.findByText('Save');
    fireEvent.click(save);
    fireEvent.click(save);
    await view.findByText('Saving...');
    await waitFor(() => expect(saves()).toHaveLength(1));
    expect(view.getByText(editorTitle)).toBeTruthy();
    expect((view.getByText('Cancel') as HTMLButtonElement).disabled).toBe(true);
    store.release(null);
    await waitFor(() => expect(view.queryByText(editorTitle)).toBeNull());
    expect(saves()[0].macros.map((macro) => macro.name)).toEqual(['Macro 1']);
    expect(view.container.querySelectorAll('.macro-card--sortable')).toHaveLength(1);
  });

  it('a refused save leaves the draft unsaved and the library as the store holds it; Save again stores the one macro', async () => {
    let refusals = 1;
    const groups = [group('keystroke_sequence', 'Type hello', [0, 1])];
    const { view, saves } = start({
      ...recordingAnswers([0, 1].map((time) => ({ time, type: 10 })), groups),
      load_app_state: () => ({ macros: [], settings, window: null }),
      save_app_state: () => {
        if (refusals-- > 0) throw 'Failed to save app state: disk full';
        return null;
      },
    });
    await view.findByText('No macros yet. Click "Add Macro" to create your first automation.');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.input(await view.findByPlaceholderText('Macro name'), { target: { value: 'Report' } });
    fireEvent.click(view.getByText('Record Steps'));
    fireEvent.click(await view.findByText('Stop Recording'));
    await view.findByText('Recorded Steps (1)');
    fireEvent.click(view.getByText('Save'));
    expect((await view.findByRole('alert')).textContent).toBe('The macro could not be saved: Failed to save app state: disk full');
    // Still the new macro's editor, and the library shows no card the store does not hold.
    expect(view.getByText(editorTitle)).toBeTruthy();
    await waitFor(() => expect(view.container.querySelector('[data-macro-id]')).toBeNull());
    // The recorded steps are still unsaved: Escape asks as Cancel does.
    pressEscape();
    fireEvent.click(await view.findByText('Keep steps'));
    expect(view.getByText(editorTitle)).toBeTruthy();
    fireEvent.click(view.getByText('Cancel'));
    fireEvent.click(await view.findByText('Keep steps'));
    fireEvent.click(view.getByText('Save'));
    await waitFor(() => expect(view.queryByText(editorTitle)).toBeNull());
    expect(saves().at(-1)!.macros.map((macro) => macro.name)).toEqual(['Report']);
    expect(view.container.querySelectorAll('[data-macro-id]')).toHaveLength(1);
    expect(view.queryByRole('alert')).toBeNull();
  });

  // Stored macro a renamed in the editor and saved, the store holding its answer.
  const renameAndSaveWithoutAnswer = async () => {
    const store = held<null>();
    const { view } = start({ load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }), save_app_state: store.answer });
    await view.findByText('Stored a');
    fireEvent.click(view.getByLabelText('Edit Stored a'));
    fireEvent.input(await view.findByPlaceholderText('Macro name'), { target: { value: 'Renamed' } });
    fireEvent.click(view.getByText('Save'));
    await view.findByText('Saving...');
    return { view, store };
  };

  it('a save waits for the store however long it takes: nothing dismisses the editor, and a late refusal is shown', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const { view, store } = await renameAndSaveWithoutAnswer();
      fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
      fireEvent.mouseDown(document.querySelector('.modal-overlay')!);
      fireEvent.click(view.getByLabelText('Close'));
      await act(async () => {
        vi.advanceTimersByTime(60_000);
      });
      // No answer is no success: still saving, and the editor says why it waits.
      expect(view.getByText('Edit macro')).toBeTruthy();
      expect(view.getByText('Saving...')).toBeTruthy();
      await view.findByText('The store has not answered yet. The macro is not saved until it does.');
      store.fail('Failed to save app state: database is locked');
      expect((await view.findByRole('alert')).textContent).toBe('The macro could not be saved: Failed to save app state: database is locked');
      expect(view.getByText('Edit macro')).toBeTruthy();
      expect((view.getByPlaceholderText('Macro name') as HTMLInputElement).value).toBe('Renamed');
      await waitFor(() => expect(view.getByRole('button', { name: 'Stored a' })).toBeTruthy());
    } finally {
      vi.useRealTimers();
    }
  });

  const cardLabels = () => [...document.querySelectorAll('.macro-card__select')].map((card) => card.textContent);
  const saveFailures = () => toastQueue.current().filter((toast) => toast.title === 'The macro could not be saved').map((toast) => toast.description);
  it.each([
    { later: 'keeps it', answer: (store: ReturnType<typeof held<null>>) => store.release(null), cards: ['Renamed'], failures: [] },
    {
      later: 'refuses it',
      answer: (store: ReturnType<typeof held<null>>) => store.fail('Failed to save app state: database is locked'),
      cards: ['Stored a'],
      failures: ['Failed to save app state: database is locked'],
    },
  ])('a save the store has not answered for long: "Close without waiting" comes with the note, and when the store $later the library follows', async ({ answer, cards, failures }) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      for (const toast of toastQueue.current()) toastQueue.dismiss(toast.id);
      const { view, store } = await renameAndSaveWithoutAnswer();
      await act(async () => {
        vi.advanceTimersByTime(STORE_OVERDUE_MS - 1);
      });
      expect(view.queryByText('The store has not answered yet. The macro is not saved until it does.')).toBeNull();
      expect(view.queryByText('Close without waiting')).toBeNull();
      await act(async () => {
        vi.advanceTimersByTime(1);
      });
      await view.findByText('The store has not answered yet. The macro is not saved until it does.');
      fireEvent.click(view.getByText('Close without waiting'));
      await waitFor(() => expect(view.queryByText('Edit macro')).toBeNull());
      // Meanwhile the library shows the change it waits to keep.
      expect(cardLabels()).toEqual(['Renamed']);
      answer(store);
      await waitFor(() => expect(cardLabels()).toEqual(cards));
      await waitFor(() => expect(saveFailures()).toEqual(failures));
      expect(view.queryByText('Edit macro')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('closing without waiting for a save of recorded steps asks first; keeping them keeps the editor waiting', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const store = held<null>();
      const { view } = start({
        ...recordingAnswers([0, 1].map((time) => ({ time, type: 10 })), [group('keystroke_sequence', 'Type hello', [0, 1])]),
        save_app_state: store.answer,
      });
      await recordIntoNewMacro(view);
      fireEvent.click(view.getByText('Save'));
      await act(async () => {
        vi.advanceTimersByTime(STORE_OVERDUE_MS);
      });
      fireEvent.click(await view.findByText('Close without waiting'));
      await view.findByText(/kept only if the store keeps the save it has not answered yet/);
      fireEvent.click(view.getByText('Keep steps'));
      await settle();
      expect(view.getByText(editorTitle)).toBeTruthy();
      expect(view.getByText('Saving...')).toBeTruthy();
      fireEvent.click(view.getByText('Close without waiting'));
      fireEvent.click(await view.findByText('Discard'));
      await waitFor(() => expect(view.queryByText(editorTitle)).toBeNull());
      store.release(null);
      await waitFor(() => expect(cardLabels()).toEqual(['Stored a', 'Macro 2']));
    } finally {
      vi.useRealTimers();
    }
  });

  it("a delete from the details panel that the store refuses brings the macro back and says why", async () => {
    const { view } = start({
      load_app_state: () => ({ macros: [stored('a', 0), stored('b', 1)], settings, window: null }),
      save_app_state: failWith('Failed to save app state: database is locked'),
    });
    fireEvent.click(await view.findByRole('button', { name: 'Stored a' }));
    fireEvent.click(within(await view.findByRole('region', { name: 'Stored a details' })).getByText('Delete'));
    const cards = () => [...view.container.querySelectorAll('[role="listitem"][data-macro-id]')].map((card) => card.getAttribute('data-macro-id'));
    await waitFor(() => expect(toastQueue.current().map((toast) => [toast.title, toast.description])).toContainEqual(['The macro could not be deleted', 'Failed to save app state: database is locked']));
    await waitFor(() => expect(cards()).toEqual(['a', 'b']));
  });

  it('offers no Test in the details panel while a recording started from the tray runs', async () => {
    const { view } = start({ load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: [group('mouse_click', 'Click OK', [0])] })], settings, window: null }) });
    fireEvent.click(await view.findByRole('button', { name: 'Stored a' }));
    const details = await view.findByRole('region', { name: 'Stored a details' });
    const test = () => within(details).getByText('Test').closest('button')!;
    expect(test().disabled).toBe(false);
    receive('recording_started', { success: true, data: { recording: true } });
    await waitFor(() => expect(test().disabled).toBe(true));
  });

  it('a delete the store refuses keeps the macro in its place and the editor open with the refusal', async () => {
    const { view, saves } = start({
      load_app_state: () => ({ macros: [stored('a', 0), stored('b', 1)], settings, window: null }),
      save_app_state: failWith('Failed to save app state: database is locked'),
    });
    await view.findByText('Stored b');
    fireEvent.click(view.getByLabelText('Edit Stored a'));
    fireEvent.click(await view.findByText('Delete'));
    expect((await view.findByRole('alert')).textContent).toBe('The macro could not be deleted: Failed to save app state: database is locked');
    expect(view.getByText('Edit macro')).toBeTruthy();
    const cards = () => [...view.container.querySelectorAll('[data-macro-id]')].map((card) => card.getAttribute('data-macro-id'));
    await waitFor(() => expect(cards()).toEqual(['a', 'b']));
    expect(saves()[0].macros.map((macro) => macro.name)).toEqual(['Stored b']);
  });

  it('the empty library shows its text and no add card; a card is chosen from the keyboard and its details take the focus', async () => {
    let macros: MacroRecord[] = [];
    const { view } = start({ load_app_state: () => ({ macros, settings, window: null }) });
    await view.findByText('No macros yet. Click "Add Macro" to create your first automation.');
    expect(view.container.querySelector('.macro-card--add')).toBeNull();
    cleanup();

    macros = [stored('a', 0), stored('b', 1)];
    const next = start({ load_app_state: () => ({ macros, settings, window: null }) });
    await next.view.findByText('Stored b');
    expect(next.view.container.querySelector('.macro-card--add')).not.toBeNull();
    const card = next.view.getByRole('button', { name: 'Stored b' });
    expect(card.tabIndex).toBe(0);
    // Enter on the drag handle picks the card up for moving; it does not choose it.
    fireEvent.keyDown(next.view.getByLabelText('Drag to reorder Stored b'), { key: 'Enter' });
    expect(next.view.queryByRole('region')).toBeNull();
    const lifted = next.view.getByLabelText('Moving Stored b');
    expect(lifted.hasAttribute('aria-pressed')).toBe(false);
    fireEvent.keyDown(lifted, { key: 'Escape' });
    expect(next.view.getByLabelText('Drag to reorder Stored b')).toBeTruthy();
    fireEvent.keyDown(card, { key: ' ' });
    const details = await next.view.findByRole('region', { name: 'Stored b details' });
    await waitFor(() => expect(document.activeElement).toBe(details));
    expect(card.getAttribute('aria-current')).toBe('true');
    expect(card.hasAttribute('aria-pressed')).toBe(false);
    expect(details.textContent).toContain('Not set');
  });

  it("a card says its run order in words, and an inactive card says so, with the control that Tab reaches", async () => {
    const { view } = start({
      load_app_state: () => ({ macros: [stored('a', 0), stored('b', 1, { active: false }), stored('c', 2)], settings, window: null }),
    });
    await view.findByText('Stored c');
    const words = (id: string) => view.container.querySelector(`[data-macro-id="${id}"] .macro-card__top`)!.textContent;
    expect(['a', 'b', 'c'].map(words)).toEqual(['Run order 1', 'Inactive', 'Run order 2']);
    const description = (name: string) => {
      const ids = view.getByRole('button', { name }).getAttribute('aria-describedby') ?? '';
      return ids.split(' ').map((id) => document.getElementById(id)?.textContent?.trim()).join(' ');
    };
    expect(['Stored a', 'Stored b', 'Stored c'].map(description)).toEqual(['Run order 1', 'Inactive', 'Run order 2']);
  });

  it("the details show a macro's shortcut as the editor's field does, not in its stored form", async () => {
    const { view } = start({ load_app_state: () => ({ macros: [stored('a', 0, { shortcut: 'CommandOrControl+Alt+Shift+F5' })], settings, window: null }) });
    fireEvent.click(await view.findByRole('button', { name: 'Stored a' }));
    const details = await view.findByRole('region', { name: 'Stored a details' });
    expect(details.querySelectorAll('dd')[1].textContent).toMatch(/^Ctrl\+Alt\+Shift\+F5 /);
    fireEvent.click(within(details).getByText('Edit →'));
    const field = (await view.findByPlaceholderText('Click to set a global shortcut...')) as HTMLInputElement;
    expect(field.value).toBe('Ctrl+Alt+Shift+F5');
  });

  it('a key typed into the name renders the same components however many steps the draft holds', async () => {
    const rendersForOneKey = async (stepCount: number) => {
      const steps = Array.from({ length: stepCount }, (_, index) => group('mouse_click', `Click ${index}`, [index]));
      const { view } = start({ load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: steps })], settings, window: null }) });
      await view.findByText('Stored a');
      fireEvent.click(view.getByLabelText('Edit Stored a'));
      await view.findByText(`Recorded Steps (${stepCount})`);
      const name = view.getByPlaceholderText('Macro name') as HTMLInputElement;
      let renders = 0;
      const previous = options.diffed;
      options.diffed = (vnode) => {
        if (typeof vnode.type === 'function') renders++;
        previous?.(vnode);
      };
      try {
        fireEvent.input(name, { target: { value: 'Renamed' } });
        await settle();
      } finally {
        options.diffed = previous;
      }
      expect(name.value).toBe('Renamed');
      cleanup();
      return renders;
    };
    const few = await rendersForOneKey(2);
    expect(few).toBeGreaterThan(0);
    expect(await rendersForOneKey(40)).toBe(few);
  });

  it("a step's menu floats above the list, opening upwards when the row is near the window's bottom", async () => {
    const steps = [group('mouse_click', 'Click OK', [0]), group('key_press', 'Press A', [1])];
    const { view } = start({ load_app_state: () => ({ macros: [stored('a', 0, { groupedEvents: steps })], settings, window: null }) });
    await view.findByText('Stored a');
    fireEvent.click(view.getByLabelText('Edit Stored a'));
    const buttons = await view.findAllByLabelText('Step actions');
    const placeAt = (button: HTMLElement, top: number) => {
      button.getBoundingClientRect = () => ({ left: 900, right: 924, top, bottom: top + 24, width: 24, height: 24, x: 900, y: top, toJSON() {} }) as DOMRect;
    };
    placeAt(buttons[0], 100);
    placeAt(buttons[1], window.innerHeight - 40);
    fireEvent.click(buttons[0]);
    let menu = await view.findByRole('menu');
    expect([menu.style.top, menu.style.bottom]).toEqual(['128px', '']);
    fireEvent.click(buttons[0]);
    fireEvent.click(buttons[1]);
    menu = await view.findByRole('menu');
    expect([menu.style.top, menu.style.bottom]).toEqual(['', '44px']);
    // Every item of the last row's menu can be reached, and Delete deletes that step.
    expect(view.getByText('Move up').closest('button')!.disabled).toBe(false);
    fireEvent.click(within(menu).getByText('Delete'));
    await view.findByText('Recorded Steps (1)');
  });

  // The back end's side of unsaved steps and of the quit, answering every call.
  const quitAndDraftAnswers = {
    keep_unsaved_recording: () => null,
    answer_quit_request: () => null,
    take_unsaved_recording: () => null,
    ask_before_quit: () => null,
  };
  const quitAnswers = (bridge: ReturnType<typeof start>['bridge']) =>
    bridge.calls.filter((call) => call.cmd === 'answer_quit_request').map((call) => call.args.answer);
  type KeptRecord = { draft: { name: string; groupedEvents: unknown[] }; recordingUnderWay?: boolean } | null;
  const keptRecords = (bridge: ReturnType<typeof start>['bridge']) =>
    bridge.calls.filter((call) => call.cmd === 'keep_unsaved_recording').map((call) => call.args.draft as KeptRecord);
  // What the back end was handed to keep: the draft's step count, 'recording' while its editor records, null
  // once let go.
  const keptDrafts = (bridge: ReturnType<typeof start>['bridge']) =>
    keptRecords(bridge).map((record) => (record === null ? null : record.recordingUnderWay ? 'recording' : record.draft.groupedEvents.length));
  const quitCases = [
    { name: 'recorded steps not yet saved, the user keeps them', record: 'steps', press: 'Keep steps', answers: ['asking', 'stay'] },
    { name: 'recorded steps not yet saved, the user quits', record: 'steps', press: 'Quit', answers: ['asking', 'quit'] },
    // A recording under way is unsaved steps: nothing stops until the user has answered.
    { name: 'a recording under way, the user keeps it', record: 'recording', press: 'Keep recording', answers: ['asking', 'stay'] },
    { name: 'a recording under way, the user quits', record: 'recording', press: 'Quit', answers: ['asking', 'quit'] },
    // Typed edits are asked about as Escape asks about them.
    { name: 'only a typed name, the user keeps it', record: 'changes', press: 'Keep editing', answers: ['asking', 'stay'] },
    { name: 'only a typed name, the user quits', record: 'changes', press: 'Quit', answers: ['asking', 'quit'] },
    // Nothing of the page's own to lose: whatever the back end holds waits for the next start.
    { name: 'an editor with nothing changed', record: null, press: null, answers: ['quit-keeping'] },
  ] as const;
  const quitTitles = { recording: 'Quit and discard the recording?', steps: 'Quit and discard recorded steps?', changes: 'Quit and discard changes?' };
  // The page only answers: the back end quits, so the editor stays until the process ends.
  it.each(quitCases)('a quit by the user with $name', async ({ record, press, answers }) => {
    const groups = [group('keystroke_sequence', 'Type hello', [0, 1]), group('mouse_click', 'Click OK', [2, 3])];
    const events = [0, 1, 2, 3].map((time) => ({ time, type: 10 }));
    const { view, bridge } = start({ ...recordingAnswers(events, groups), ...quitAndDraftAnswers });
    await view.findByText('Stored a');
    fireEvent.click(view.getByText('Add Macro'));
    const name = await view.findByPlaceholderText('Macro name');
    // An open editor has the back end ask the page before a quit.
    await waitFor(() => expect(bridge.calls.filter((call) => call.cmd === 'ask_before_quit').map((call) => call.args.ask)).toEqual([true]));
    if (record) fireEvent.input(name, { target: { value: 'Weekly report' } });
    if (record === 'recording' || record === 'steps') {
      fireEvent.click(await view.findByText('Record Steps'));
      await view.findByText('Recording in progress...');
      // The back end holds the recording's draft, with the editor's name, before anyone quits.
      await waitFor(() => expect(keptDrafts(bridge)).toEqual(['recording']));
      expect(keptRecords(bridge)[0]?.draft.name).toBe('Weekly report');
    }
    if (record === 'steps') {
      fireEvent.click(await view.findByText('Stop Recording'));
      await view.findByText('Recorded Steps (2)');
      // The stop's steps replace the recording, never with a moment of nothing held between.
      await waitFor(() => expect(keptDrafts(bridge)).toEqual(['recording', 2]));
    }
    await act(async () => receive('quit-requested', null));
    const title = quitTitles[record ?? 'steps'];
    if (press) {
      await view.findByText(title);
      fireEvent.click(view.getByText(press));
      await waitFor(() => expect(view.queryByText(title)).toBeNull());
    } else {
      expect(view.queryByText(title)).toBeNull();
    }
    await waitFor(() => expect(quitAnswers(bridge)).toEqual(answers));
    expect(view.getByText(editorTitle)).toBeTruthy();
    // Asking stopped nothing.
    expect(bridge.names().filter((name) => name === 'stop_recording')).toHaveLength(record === 'steps' ? 1 : 0);
    if (record === null || record === 'changes') expect(keptDrafts(bridge)).toEqual([]);
  });

  // A stop while the question about a recording is open, with the events in the order this window gets them:
  // quit-requested, then `recording_stopped`, then the stop's own answer, and a render later the steps in the
  // editor. The question stays and names the steps; only the user's answer ends it.
  const stopsAtTheQuestion = [
    { name: 'the stop key, then Keep steps and Save', stop: 'key', press: 'Keep steps', answers: ['asking', 'stay'] },
    { name: "the tray's Stop Recording, then Quit", stop: 'tray', press: 'Quit', answers: ['asking', 'quit'] },
    // The back end still holds what the recording took: the page neither drops it nor sends the draft without it.
    { name: 'a stop whose answer cannot be read, then Keep steps', stop: 'unreadable', press: 'Keep steps', answers: ['asking', 'stay'] },
  ] as const;
  it.each(stopsAtTheQuestion)('keeps asking after a stop at the quit question: $name', async ({ stop, press, answers }) => {
    const groups = [group('keystroke_sequence', 'Type hello', [0, 1])];
    const events = [0, 1].map((time) => ({ time, type: 10 }));
    const stopped = { success: true, data: { events, eventCount: events.length, groupedEvents: groups, mode: 'intent' } };
    const stopAnswer = held<unknown>();
    const { view, bridge, saves } = start({
      ...recordingAnswers(events, groups),
      stop_recording: stop === 'unreadable' ? rawReply('{"success":true,"data":{"events":[{"title":"Caf\xe9') : stopAnswer.answer,
      ...quitAndDraftAnswers,
    });
    await view.findByText('Stored a');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.input(await view.findByPlaceholderText('Macro name'), { target: { value: 'Weekly report' } });
    fireEvent.click(await view.findByText('Record Steps'));
    await view.findByText('Recording in progress...');
    await waitFor(() => expect(keptDrafts(bridge)).toEqual(['recording']));
    await act(async () => receive('quit-requested', null));
    await view.findByText('Quit and discard the recording?');

    if (stop === 'tray') {
      await act(async () => receive('recording_stopped', stopped));
    } else {
      fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape', code: 'Escape', ctrlKey: true });
      await waitFor(() => expect(bridge.names()).toContain('stop_recording'));
      if (stop === 'key') {
        await act(async () => receive('recording_stopped', stopped));
        expect(quitAnswers(bridge)).toEqual(['asking']);
        await act(async () => stopAnswer.release(stopped));
      }
    }
    await view.findByText('Quit and discard recorded steps?');
    await settle();
    expect(quitAnswers(bridge)).toEqual(['asking']);
    if (stop === 'unreadable') {
      expect(vi.mocked(globalThis.alert).mock.calls.map(([text]) => String(text).split('\n')[0])).toEqual([
        expect.stringMatching(/^Failed to stop recording: Command stop_recording answered a reply that is not JSON/),
      ]);
      expect(keptDrafts(bridge)).toEqual(['recording']);
    } else {
      await view.findByText('Recorded Steps (1)');
      await waitFor(() => expect(keptDrafts(bridge)).toEqual(['recording', 1]));
    }

    fireEvent.click(view.getByText(press));
    await waitFor(() => expect(quitAnswers(bridge)).toEqual(answers));
    expect(view.queryByText('Quit and discard recorded steps?')).toBeNull();
    if (stop !== 'key') return;
    fireEvent.click(view.getByText('Save'));
    await waitFor(() => expect(view.queryByText(editorTitle)).toBeNull());
    expect(saves().at(-1)?.macros.map((macro) => [macro.name, macro.groupedEvents?.length])).toEqual([
      ['Stored a', undefined],
      ['Weekly report', 1],
    ]);
    expect(quitAnswers(bridge)).toEqual(answers);
  });

  // A stop whose answer cannot be read leaves the recording with the back end: every way out asks before the
  // page lets it go.
  it('after a stop whose answer cannot be read, asks before the steps the back end holds are let go', async () => {
    const { view, bridge } = start({
      ...recordingAnswers([], []),
      stop_recording: rawReply('not json'),
      ...quitAndDraftAnswers,
    });
    await view.findByText('Stored a');
    fireEvent.click(view.getByText('Add Macro'));
    fireEvent.click(await view.findByText('Record Steps'));
    fireEvent.click(await view.findByText('Stop Recording'));
    await waitFor(() => expect(globalThis.alert).toHaveBeenCalledTimes(1));
    expect(String(vi.mocked(globalThis.alert).mock.calls[0][0])).toContain('is offered at the next start');
    pressEscape();
    fireEvent.click(await view.findByText('Keep steps'));
    await act(async () => receive('quit-requested', null));
    fireEvent.click(await view.findByText('Keep steps'));
    await waitFor(() => expect(quitAnswers(bridge)).toEqual(['asking', 'stay']));
    fireEvent.click(view.getByText('Cancel'));
    fireEvent.click(await view.findByText('Discard'));
    await waitFor(() => expect(view.queryByText(editorTitle)).toBeNull());
    await waitFor(() => expect(keptDrafts(bridge)).toEqual(['recording', null]));
  });

  it('closes the quit question once the steps it guards are saved, and lets the quit go on', async () => {
    const groups = [group('mouse_click', 'Click OK', [0, 1])];
    const store = held<null>();
    const { view, bridge } = start({
      ...recordingAnswers([0, 1].map((time) => ({ time, type: 1 })), groups),
      save_app_state: store.answer,
      keep_unsaved_recording: () => null,
      answer_quit_request: () => null,
      take_unsaved_recording: () => null,
    });
    await recordIntoNewMacro(view);
    fireEvent.click(view.getByText('Save'));
    await view.findByText('Saving...');
    await act(async () => receive('quit-requested', null));
    await view.findByText('Quit and discard recorded steps?');
    store.release(null);
    await waitFor(() => expect(view.queryByText(editorTitle)).toBeNull());
    expect(view.queryByText('Quit and discard recorded steps?')).toBeNull();
    await waitFor(() => expect(quitAnswers(bridge)).toEqual(['asking', 'quit']));
    // The next editor opens without the question.
    fireEvent.click(view.getByText('Add Macro'));
    await view.findByText(editorTitle);
    expect(view.queryByText('Quit and discard recorded steps?')).toBeNull();
  });

  it('forgets the held steps once a save has kept them', async () => {
    const groups = [group('mouse_click', 'Click OK', [0, 1])];
    const events = [0, 1].map((time) => ({ time, type: 1 }));
    const { view, bridge } = start({ ...recordingAnswers(events, groups), keep_unsaved_recording: () => null, take_unsaved_recording: () => null });
    await recordIntoNewMacro(view);
    fireEvent.click(view.getByText('Save'));
    await waitFor(() => expect(view.queryByText(editorTitle)).toBeNull());
    await waitFor(() => expect(keptDrafts(bridge)).toEqual(['recording', 1, null]));
  });

  const recoveredDraft = (id: string) => ({
    id,
    name: 'Invoice run',
    colorId: 'peach',
    iconId: 'bell',
    active: true,
    order: 1,
    rawEvents: [{ time: 0, type: 1 }],
    groupedEvents: [group('mouse_click', 'Click OK', [0]), group('keystroke_sequence', 'Type hi', [1])],
  });
  const recovered = (mode: 'add' | 'edit', originalId?: string) => ({ record: { mode, originalId, draft: recoveredDraft(originalId ?? 'new-1') }, setAside: [], unreadable: [] });
  // A recording under way at the quit: its draft had no steps yet, the recording so far has two.
  const recoveredRecording = {
    record: {
      mode: 'add',
      recordingUnderWay: true,
      draft: { ...recoveredDraft('new-1'), rawEvents: [], groupedEvents: [] },
      recording: { events: [{ time: 0, type: 1 }, { time: 1, type: 10 }], groupedEvents: [group('mouse_click', 'Click OK', [0]), group('keystroke_sequence', 'Type hi', [1])] },
    },
    setAside: [],
    unreadable: [],
  };
  const restoreCases = [
    { name: 'a new macro, restored', value: recovered('add'), press: 'Restore', title: 'Add macro' },
    { name: "an edit of a stored macro, restored", value: recovered('edit', 'a'), press: 'Restore', title: 'Edit macro' },
    { name: 'an edit whose macro has gone, restored as a new one', value: recovered('edit', 'gone'), press: 'Restore', title: 'Add macro' },
    { name: 'a recording under way at the quit, restored', value: recoveredRecording, press: 'Restore', title: 'Add macro' },
    { name: 'a new macro, discarded', value: recovered('add'), press: 'Discard', title: null },
  ];
  it.each(restoreCases)('offers steps that an earlier session left: $name', async ({ value, press, title }) => {
    const { view, bridge } = start({
      load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }),
      take_unsaved_recording: () => value,
      keep_unsaved_recording: () => null,
    });
    await view.findByText('Restore unsaved recording?');
    expect(view.getByText('"Invoice run" has 2 recorded steps that were not saved when Pelliquart quit.')).toBeTruthy();
    fireEvent.click(view.getByText(press));
    await waitFor(() => expect(view.queryByText('Restore unsaved recording?')).toBeNull());
    if (title) {
      await view.findByText(title);
      expect(view.getByText('Recorded Steps (2)')).toBeTruthy();
      expect(view.getByDisplayValue('Invoice run')).toBeTruthy();
      // Still unsaved: Escape asks before dropping them, and the back end holds them again.
      pressEscape();
      fireEvent.click(await view.findByText('Keep steps'));
      expect(view.getByText(title)).toBeTruthy();
      await waitFor(() => expect(keptDrafts(bridge)).toEqual([2]));
    } else {
      expect(view.queryByText('Add macro')).toBeNull();
      await waitFor(() => expect(keptDrafts(bridge)).toEqual([null]));
    }
    expect(bridge.names().filter((name) => name === 'take_unsaved_recording')).toHaveLength(1);
  });

  // The offer as a keyboard and a screen reader meet it: its text is its description, the first Tab lands on
  // Restore (nothing lost whichever key follows), and "Not now" leaves the steps for the next start. Its words
  // name a quit only on the first load of a start: after a reload the steps are this run's.
  it.each([
    { name: 'at a start', reloaded: false, text: '"Invoice run" has 2 recorded steps that were not saved when Pelliquart quit.' },
    { name: 'after a reload', reloaded: true, text: '"Invoice run" has 2 recorded steps that are not saved yet.' },
  ])('the offer $name', async ({ reloaded, text }) => {
    const navigation = vi.spyOn(performance, 'getEntriesByType').mockReturnValue([{ type: reloaded ? 'reload' : 'navigate' } as unknown as PerformanceEntry]);
    onTestFinished(() => navigation.mockRestore());
    const { view, bridge } = start({
      load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }),
      take_unsaved_recording: () => recovered('add'),
      keep_unsaved_recording: () => null,
    });
    const dialog = await view.findByRole('dialog', { name: 'Restore unsaved recording?' });
    expect(document.getElementById(dialog.getAttribute('aria-describedby')!)?.textContent).toBe(text);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', code: 'Tab' });
    expect(document.activeElement?.textContent).toBe('Restore');
    fireEvent.click(view.getByRole('button', { name: 'Not now' }));
    await waitFor(() => expect(view.queryByText('Restore unsaved recording?')).toBeNull());
    await settle();
    expect(keptDrafts(bridge)).toEqual([]);
    expect(bridge.names().filter((name) => name.includes('discard') || name.includes('restore'))).toEqual([]);
  });

  // A question's explanation is read with its title.
  it('"Discard changes?" is described by its explanation', async () => {
    const { view } = start({ load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }) });
    fireEvent.click(await view.findByText('Add Macro'));
    fireEvent.input(await view.findByPlaceholderText('Macro name'), { target: { value: 'Weekly report' } });
    pressEscape();
    const dialog = await view.findByRole('dialog', { name: 'Discard changes?' });
    expect(document.getElementById(dialog.getAttribute('aria-describedby')!)?.textContent).toBe(
      'The changes you made to this macro are not saved yet. Closing the editor discards them.',
    );
  });

  // Only Discard lets the steps go: the offer left by Escape or the backdrop, or a quit while it is open, leaves
  // them to the back end for the next start.
  const offerLeavings = [
    { name: 'Escape', leave: () => pressEscape(), quit: false },
    { name: 'a press on the backdrop', leave: () => fireEvent.mouseDown(document.querySelector('.modal-overlay')!), quit: false },
    { name: 'a quit while it is open', leave: () => receive('quit-requested', null), quit: true },
  ];
  it.each(offerLeavings)('keeps the offered steps for the next start after $name', async ({ leave, quit }) => {
    const { view, bridge } = start({
      load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }),
      take_unsaved_recording: () => recovered('add'),
      keep_unsaved_recording: () => null,
      answer_quit_request: () => null,
    });
    await view.findByText('Restore unsaved recording?');
    await act(async () => leave());
    if (!quit) await waitFor(() => expect(view.queryByText('Restore unsaved recording?')).toBeNull());
    else await waitFor(() => expect(quitAnswers(bridge)).toEqual(['quit-keeping']));
    await settle();
    expect(keptDrafts(bridge)).toEqual([]);
    if (!quit) {
      // Nothing of the page's own: a later quit keeps them too.
      await act(async () => receive('quit-requested', null));
      await waitFor(() => expect(quitAnswers(bridge)).toEqual(['quit-keeping']));
    }
  });

  // Several waiting drafts are offered one after the other, each by its name; each answer acts on the one offered,
  // and the next is offered once no editor is open.
  const setAsideFile = 'unsaved-recording-20261216-134712.json';
  const backup = { mode: 'add', draft: { ...recoveredDraft('new-2'), name: 'Backup', groupedEvents: [group('mouse_click', 'Click Save', [0])] } };
  const twoWaiting = { record: recovered('add').record, setAside: [{ file: setAsideFile, record: backup }], unreadable: [] };
  const offerText = (name: string, steps: number) => `"${name}" has ${steps} recorded step${steps === 1 ? '' : 's'} that were not saved when Pelliquart quit.`;
  const answerOffer = (view: View, press: 'Restore' | 'Discard' | 'Escape') => (press === 'Escape' ? pressEscape() : fireEvent.click(view.getByText(press)));
  const severalCases = [
    { name: 'the first left for later, the set-aside one restored', first: 'Escape', second: 'Restore', kept: [], restored: [setAsideFile], discarded: [], editor: 'Backup' },
    { name: 'the first discarded, the set-aside one left for later', first: 'Discard', second: 'Escape', kept: [null], restored: [], discarded: [], editor: null },
    { name: 'the first restored and its steps let go, the set-aside one discarded', first: 'Restore', second: 'Discard', kept: [2, null], restored: [], discarded: [setAsideFile], editor: null },
  ] as const;
  it.each(severalCases)('offers each waiting draft in turn: $name', async ({ first, second, kept, restored, discarded, editor }) => {
    const { view, bridge } = start({
      load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }),
      take_unsaved_recording: () => twoWaiting,
      restore_set_aside_recording: () => backup,
      discard_set_aside_recording: () => null,
      keep_unsaved_recording: () => null,
    });
    await view.findByText(offerText('Invoice run', 2));
    expect(view.getByText('1 more unsaved recording is offered after this one.')).toBeTruthy();
    answerOffer(view, first);
    if (first === 'Restore') {
      // The next waits while the restored steps are in the editor.
      await view.findByDisplayValue('Invoice run');
      await settle();
      expect(view.queryByText('Restore unsaved recording?')).toBeNull();
      pressEscape();
      fireEvent.click(await view.findByText('Discard'));
    }
    await view.findByText(offerText('Backup', 1));
    expect(view.queryByText(/offered after this one/)).toBeNull();
    answerOffer(view, second);
    await waitFor(() => expect(view.queryByText('Restore unsaved recording?')).toBeNull());
    if (editor) await view.findByDisplayValue(editor);
    await settle();
    expect(view.queryByText('Restore unsaved recording?')).toBeNull();
    const files = (command: string) => bridge.calls.filter((call) => call.cmd === command).map((call) => call.args.file);
    expect(files('restore_set_aside_recording')).toEqual(restored);
    expect(files('discard_set_aside_recording')).toEqual(discarded);
    await waitFor(() => expect(keptDrafts(bridge)).toEqual(editor ? [1] : kept));
  });

  it('tells where a draft that could not be read was moved until the notice is closed, and opens its folder', async () => {
    const { view, bridge } = start({
      load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }),
      take_unsaved_recording: () => ({ record: null, setAside: [], unreadable: ['/data/recovery/unsaved-recording-20261216-134712.unreadable'] }),
      reveal_recovery_file: () => null,
    });
    await view.findByText('Stored a');
    const told = () => toastQueue.current().filter((toast) => toast.description?.includes('unsaved-recording-20261216-134712'));
    await waitFor(() =>
      expect(told().map((toast) => `${toast.title}: ${toast.description ?? ''}`)).toEqual([
        'Steps from an earlier session could not be restored: The file was moved to /data/recovery/unsaved-recording-20261216-134712.unreadable.',
      ]),
    );
    expect(view.queryByText('Restore unsaved recording?')).toBeNull();
    // Other start-up notices, and the time a notice stays, do not take it away.
    vi.useFakeTimers();
    try {
      for (const title of ['Run started', 'Run paused', 'Run resumed', 'Run complete']) toastQueue.show({ type: 'info', title });
      vi.advanceTimersByTime(60_000);
    } finally {
      vi.useRealTimers();
    }
    const [notice] = told();
    expect(notice).toBeTruthy();
    // Its folder is asked for by the file's name there, never by a place.
    notice.action!.run();
    await waitFor(() => expect(bridge.calls.filter((call) => call.cmd === 'reveal_recovery_file').map((call) => call.args)).toEqual([{ file: 'unsaved-recording-20261216-134712.unreadable' }]));
    toastQueue.dismiss(notice.id);
  });

  // Escape and a press beside the editor close only a draft that nothing has changed; otherwise they ask as Cancel
  // does.
  const typedEdits = [
    { name: 'nothing changed', edit: null, asks: false },
    { name: 'a typed name', edit: (view: View) => fireEvent.input(view.getByPlaceholderText('Macro name'), { target: { value: 'Weekly report' } }), asks: true },
    { name: 'a name typed and taken back', edit: (view: View) => {
      const field = view.getByPlaceholderText('Macro name') as HTMLInputElement;
      const before = field.value;
      fireEvent.input(field, { target: { value: 'Weekly report' } });
      fireEvent.input(field, { target: { value: before } });
    }, asks: false },
  ];
  for (const way of ['Escape', 'the backdrop'] as const) {
    it.each(typedEdits)(`${way} with $name: asks $asks`, async ({ edit, asks }) => {
      const { view } = start({ load_app_state: () => ({ macros: [stored('a', 0)], settings, window: null }) });
      await view.findByText('Stored a');
      fireEvent.click(view.getByText('Add Macro'));
      await view.findByPlaceholderText('Macro name');
      edit?.(view);
      const dismiss = () => (way === 'Escape' ? pressEscape() : fireEvent.mouseDown(document.querySelector('.modal-overlay')!));
      dismiss();
      await settle();
      if (!asks) {
        await waitFor(() => expect(view.queryByText(editorTitle)).toBeNull());
        return;
      }
      fireEvent.click(await view.findByText('Keep editing'));
      await waitFor(() => expect(view.queryByText('Discard changes?')).toBeNull());
      expect((view.getByPlaceholderText('Macro name') as HTMLInputElement).value).toBe('Weekly report');
      dismiss();
      fireEvent.click(await view.findByText('Discard'));
      await waitFor(() => expect(view.queryByText(editorTitle)).toBeNull());
    });
  }
});
