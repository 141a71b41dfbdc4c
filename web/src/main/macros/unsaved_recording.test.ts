import { describe, expect, it } from 'vitest';
import { STORE_IDLE, type OpenEditorState } from './editor_session';
import type { MacroDraft } from './library';
import {
  createLatestSender,
  readTakenRecording,
  recoveredEditor,
  recoveryOffers,
  unsavedRecordingMessage,
  unsavedRecordingOf,
  type UnsavedRecordingRecord,
} from './unsaved_recording';

const ids = { now: () => 1, random: () => 0.5, randomUUID: undefined };
const draft = (steps: number): MacroDraft =>
  ({
    id: 'd1',
    name: 'Weekly report',
    colorId: 'mint',
    iconId: 'bell',
    rawEvents: Array.from({ length: steps }, (_, time) => ({ time, type: 10 })),
    groupedEvents: Array.from({ length: steps }, (_, index) => ({ id: `g${index}`, type: 'key_press', summary: `Press ${index}`, startTime: index, endTime: index, events: [], eventIndices: [index] })),
  }) as unknown as MacroDraft;
const editor = (steps: number, unsavedRecording: boolean): OpenEditorState => ({ mode: 'add', draft: draft(steps), store: STORE_IDLE, unsavedRecording });

describe('what the back end holds for the editor', () => {
  it.each([
    { name: 'no editor', editor: null, recording: false, held: null },
    { name: 'an editor with nothing recorded', editor: editor(0, false), recording: false, held: null },
    // A recording under way is unsaved steps too, held with the editor's name, colour and icon.
    { name: 'a recording under way in a new editor', editor: editor(0, false), recording: true, held: { mode: 'add', draft: draft(0), recordingUnderWay: true } },
    { name: 'recorded steps not saved', editor: editor(2, true), recording: false, held: { mode: 'add', draft: draft(2) } },
    { name: 'a recording over unsaved steps', editor: editor(2, true), recording: true, held: { mode: 'add', draft: draft(2), recordingUnderWay: true } },
  ])('$name', ({ editor, recording, held }) => {
    expect(unsavedRecordingOf(editor, recording)).toEqual(held);
  });
});

describe('steps that an earlier session left', () => {
  const soFar = { events: [{ time: 0, type: 1 }, { time: 1, type: 10 }], groupedEvents: draft(2).groupedEvents };
  it.each([
    { name: 'recorded steps', value: { mode: 'add', draft: draft(2) }, steps: 2, name_: 'Weekly report' },
    // The recording under way at the quit takes the place of the draft's own steps, as its stop would have.
    { name: 'a recording under way', value: { mode: 'add', draft: draft(0), recordingUnderWay: true, recording: soFar }, steps: 2, name_: 'Weekly report' },
    { name: 'a recording under way over older steps', value: { mode: 'add', draft: draft(3), recordingUnderWay: true, recording: soFar }, steps: 2, name_: 'Weekly report' },
    { name: 'a recording that had taken nothing yet, over older steps', value: { mode: 'add', draft: draft(3), recordingUnderWay: true, recording: { events: [], groupedEvents: [] } }, steps: 3, name_: 'Weekly report' },
    { name: 'a recording that had taken nothing yet', value: { mode: 'add', draft: draft(0), recordingUnderWay: true }, steps: null, name_: null },
    { name: 'no draft', value: { steps: [1] }, steps: null, name_: null },
    // An edit of a stored macro recording over its steps: until the recording takes something, the draft's steps
    // are the stored macro's own, and nothing is unsaved.
    { name: "an edit's recording that had taken nothing yet", value: { mode: 'edit', originalId: 'd1', draft: draft(3), recordingUnderWay: true, recording: { events: [], groupedEvents: [] } }, steps: null, name_: null },
    { name: "an edit's recording that had taken nothing yet, over steps recorded since the last save", value: { mode: 'edit', originalId: 'd1', draft: draft(2), recordingUnderWay: true }, steps: 2, name_: 'Weekly report' },
    { name: "an edit's recording that had taken something", value: { mode: 'edit', originalId: 'd1', draft: draft(3), recordingUnderWay: true, recording: soFar }, steps: 2, name_: 'Weekly report' },
    { name: "an edit's recorded steps that are the stored macro's, not recording", value: { mode: 'edit', originalId: 'd1', draft: draft(3) }, steps: 3, name_: 'Weekly report' },
  ])('$name', ({ value, steps, name_ }) => {
    const reopened = recoveredEditor(value, [{ id: 'd1', groupedEvents: draft(3).groupedEvents }], ids);
    expect(reopened?.draft.groupedEvents.length ?? null).toBe(steps);
    expect(reopened?.draft.name ?? null).toBe(name_);
    if (reopened) expect([reopened.unsavedRecording, reopened.draft.colorId]).toEqual([true, 'mint']);
  });

  // The offers come in the order the back end gives: the draft in its place, then those set aside.
  const recorded = (name: string, steps: number) => ({ mode: 'add', draft: { ...draft(steps), name } });
  it.each([
    {
      name: 'a draft in place and two set aside',
      value: { record: recorded('Invoice', 2), setAside: [{ file: 'b.json', record: recorded('Backup', 1) }, { file: 'a.json', record: recorded('Audit', 3) }], unreadable: [] },
      offered: [{ file: null, name: 'Invoice' }, { file: 'b.json', name: 'Backup' }, { file: 'a.json', name: 'Audit' }],
      letGo: [],
      unreadable: [],
    },
    {
      name: 'set aside only, one of them without steps',
      value: { record: null, setAside: [{ file: 'b.json', record: recorded('Backup', 0) }, { file: 'a.json', record: recorded('Audit', 3) }], unreadable: ['/r/x.unreadable'] },
      offered: [{ file: 'a.json', name: 'Audit' }],
      letGo: ['b.json'],
      unreadable: ['/r/x.unreadable'],
    },
    { name: 'a draft in place without steps', value: { record: recorded('Invoice', 0), setAside: [], unreadable: [] }, offered: [], letGo: [null], unreadable: [] },
    { name: 'entries without a name', value: { record: null, setAside: [{ record: recorded('Audit', 3) }, 'a.json'], unreadable: [7] }, offered: [], letGo: [], unreadable: [] },
    { name: 'nothing', value: null, offered: [], letGo: [], unreadable: [] },
  ])('the answer to the take: $name', ({ value, offered, letGo, unreadable }) => {
    const taken = readTakenRecording(value);
    expect(taken.unreadable).toEqual(unreadable);
    const offers = recoveryOffers(taken.waiting, [], ids);
    expect(offers.offers.map(({ file, editor }) => ({ file, name: editor.draft.name }))).toEqual(offered);
    expect(offers.letGo).toEqual(letGo);
  });
});

interface Call {
  value: string | null;
  settle: (ok: boolean) => void;
}

function sender() {
  const calls: Call[] = [];
  const errors: unknown[] = [];
  const latest = createLatestSender<string | null>(
    (value) =>
      new Promise((resolve, reject) => calls.push({ value, settle: (ok) => (ok ? resolve(null) : reject('refused')) })),
    (reason) => errors.push(reason),
    null,
  );
  return { latest, calls, errors };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the latest sender', () => {
  it.each<{ name: string; steps: (string | null | 'ok' | 'fail')[]; sent: (string | null)[] }>([
    { name: 'sends nothing for what the receiver already holds', steps: [null], sent: [] },
    { name: 'sends one value at a time and only the latest that waited', steps: ['a', 'b', 'c', 'ok', 'ok'], sent: ['a', 'c'] },
    { name: 'sends nothing again for the value last kept', steps: ['a', 'ok', 'a'], sent: ['a'] },
    { name: 'sends a value again after it was refused', steps: ['a', 'fail', 'a'], sent: ['a', 'a'] },
    { name: 'goes back to nothing held', steps: ['a', 'ok', null, 'ok'], sent: ['a', null] },
  ])('$name', async ({ steps, sent }) => {
    const { latest, calls } = sender();
    let answered = 0;
    for (const step of steps) {
      if (step === 'ok' || step === 'fail') {
        calls[answered++].settle(step === 'ok');
        await settle();
      } else {
        latest.update(step);
      }
    }
    expect(calls.map((call) => call.value)).toEqual(sent);
  });
});

describe('what the sender sends the back end', () => {
  const held: UnsavedRecordingRecord = { mode: 'add', draft: { ...draft(3), shortcut: 'Ctrl+1' } };
  const withDraft = (fields: Partial<MacroDraft>): UnsavedRecordingRecord => ({ ...held, draft: { ...held.draft, ...fields } });
  const whole = (record: UnsavedRecordingRecord | null) => ({ command: 'keep_unsaved_recording', args: { draft: record } });
  const amend = (changes: Record<string, unknown>) => ({ command: 'amend_unsaved_recording', args: { changes } });
  const typed = withDraft({ name: 'Weekly report 2' });
  const renamedAndRecording: UnsavedRecordingRecord = { ...typed, recordingUnderWay: true };
  const { shortcut: _, ...withoutShortcut } = held.draft;
  it.each<{ name: string; known: boolean; before: UnsavedRecordingRecord | null; next: UnsavedRecordingRecord | null; sent: unknown }>([
    { name: 'a key typed into the name: the name alone', known: true, before: held, next: typed, sent: amend({ draft: { name: 'Weekly report 2' } }) },
    { name: 'a field taken away: null for it', known: true, before: held, next: { ...held, draft: withoutShortcut as MacroDraft }, sent: amend({ draft: { shortcut: null } }) },
    { name: 'the editor now edits a saved macro', known: true, before: held, next: { ...held, mode: 'edit', originalId: 'm1' }, sent: amend({ mode: 'edit', originalId: 'm1' }) },
    { name: 'the same record again: nothing', known: true, before: held, next: { ...held, draft: { ...held.draft } }, sent: null },
    { name: 'new lists, however alike: the whole record', known: true, before: held, next: withDraft({ groupedEvents: [...held.draft.groupedEvents] }), sent: whole(withDraft({ groupedEvents: [...held.draft.groupedEvents] })) },
    { name: 'a recording started: the whole record', known: true, before: typed, next: renamedAndRecording, sent: whole(renamedAndRecording) },
    { name: "another editor's draft: the whole record", known: true, before: held, next: withDraft({ id: 'd2' }), sent: whole(withDraft({ id: 'd2' })) },
    { name: 'the steps let go: null', known: true, before: held, next: null, sent: whole(null) },
    { name: 'steps where nothing was held: the whole record', known: true, before: null, next: held, sent: whole(held) },
    { name: 'after a refused call, what is held is not known: the whole record', known: false, before: held, next: typed, sent: whole(typed) },
  ])('$name', ({ known, before, next, sent }) => {
    expect(unsavedRecordingMessage(known ? { value: before } : null, next)).toEqual(sent);
  });

  it('sends the whole record again after a refused change, then changes again', async () => {
    const calls: { command: string; settle: (ok: boolean) => void }[] = [];
    const latest = createLatestSender<UnsavedRecordingRecord | null>(
      (record, kept) =>
        new Promise((resolve, reject) => {
          const message = unsavedRecordingMessage(kept, record);
          calls.push({ command: message?.command ?? 'none', settle: (ok) => (ok ? resolve(null) : reject('refused')) });
        }),
      () => {},
      null,
    );
    const steps: (UnsavedRecordingRecord | 'ok' | 'fail')[] = [held, 'ok', typed, 'fail', withDraft({ name: 'W' }), 'ok', withDraft({ name: 'We' }), 'ok'];
    let answered = 0;
    for (const step of steps) {
      if (step === 'ok' || step === 'fail') {
        calls[answered++].settle(step === 'ok');
        await settle();
      } else latest.update(step);
    }
    expect(calls.map((call) => call.command)).toEqual(['keep_unsaved_recording', 'amend_unsaved_recording', 'keep_unsaved_recording', 'amend_unsaved_recording']);
  });
});
