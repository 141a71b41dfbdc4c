// The macro manager: owns the library and the editor's draft and applies every edit; a Test's playback is
// `use_test_playback`'s, told here when the draft it played is recorded over or kept. Changes replace the
// library list, which makes the app-state keeper save at once.
// Every way of leaving the open editor goes through the one rule of `editor_exit`, and its Save and Delete
// through the one state machine of `editor_session`.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { failureText } from '../../bridge';
import type { PendingAction } from '../shared/shell_context';
import {
  addLoop,
  addPixelWait,
  deleteLoop,
  deleteMacro,
  deleteStep,
  draftFromMacro,
  draftWithRecording,
  moveStep,
  newDraft,
  renameLoop,
  restoreMacro,
  revertSave,
  saveDraft,
  toggleActivation,
  updatePixelWait,
  type MacroDraft,
} from './library';
import { afterStop, closeWithoutWaitingStep, editorHolding, exitStep, type ExitLoss } from './editor_exit';
import {
  answerAfterClosing,
  draftChanged,
  nextStorePhase,
  STORE_IDLE,
  type OpenEditorState,
  type StoreAction,
  type StoreEvent,
} from './editor_session';
import type { MacroItem, MacroStep } from './macro_model';
import { errorToast, logger, pageIds, warningToast } from './page_services';
import { IDLE_RECORDING, type RecordedData, type RecordingAction, type RecordingState } from './recording';
import type { PixelWaitConfig } from './steps';
import { timeTextToSeconds } from '../shared/time_text';
import type { MacroListUpdate } from './use_app_state';
import { usePendingMarker } from './use_pending_marker';
import { useTestPlayback } from './use_test_playback';
import { validateForPlayback } from './validate';

// What the question before leaving names: the editor never asks about a recording, which it stops first.
type DiscardLoss = 'steps' | 'changes';
const discardLoss = (loses: ExitLoss): DiscardLoss => (loses === 'changes' ? 'changes' : 'steps');

// How long a Save or Delete waits before the editor says that the store has not answered yet; it goes on
// waiting, since a save without an answer may still be refused.
export const STORE_OVERDUE_MS = 10_000;

export interface MacroManagerInputs {
  maxMacroSlots: number;
  onShuffleOrder: () => void;
  pendingAction: PendingAction | null;
  setPendingAction: (action: PendingAction | null) => void;
  recordingState: RecordingState;
  dispatchRecording: (action: RecordingAction) => void;
  // Stops the recording under way; answers what it recorded, or null when the stop failed or did not run.
  stopRecording: () => Promise<RecordedData | null>;
  // Settles once the stop-shortcut question (if one is open) has been answered.
  whenShortcutQuestionAnswered?: () => Promise<void>;
  customInterval: string;
  // Settles when the store has answered the save that a library change causes: null when it kept it, else the
  // failure's text.
  whenLibrarySaved?: () => Promise<string | null>;
}

export function useMacroManager(inputs: MacroManagerInputs) {
  const { maxMacroSlots, recordingState, customInterval } = inputs;
  const [macros, setMacroList] = useState<MacroItem[]>([]);
  const [macroEditor, setMacroEditor] = useState<OpenEditorState | null>(null);
  const [isColorPickerOpen, setIsColorPickerOpen] = useState(false);
  const [isIconPickerOpen, setIsIconPickerOpen] = useState(false);
  // What leaving the editor will do once the user agrees to drop recorded steps that no save has kept.
  const pendingLeave = useRef<(() => void) | null>(null);
  // The question is open; `waitingFor` names the Save or Delete that leaving stops waiting for, if any, and
  // `loses` what leaving would lose.
  const [discardQuestion, setDiscardQuestion] = useState<{ waitingFor: StoreAction | null; loses: DiscardLoss } | null>(null);
  const askBeforeLeaving = (then: () => void, loses: DiscardLoss, waitingFor: StoreAction | null = null) => {
    pendingLeave.current = then;
    setDiscardQuestion({ waitingFor, loses });
  };
  const answerDiscardQuestion = useCallback((discard: boolean) => {
    const then = pendingLeave.current;
    pendingLeave.current = null;
    setDiscardQuestion(null);
    if (discard) then?.();
  }, []);
  // The Save or Delete under way, `detached` once the user closed the editor without waiting for its answer.
  const storeCall = useRef<{ detached: boolean } | null>(null);

  const live = useRef(inputs);
  live.current = inputs;
  const macrosRef = useRef(macros);
  macrosRef.current = macros;
  const editorRef = useRef(macroEditor);
  editorRef.current = macroEditor;
  const pending = usePendingMarker(inputs.pendingAction, inputs.setPendingAction);
  const test = useTestPlayback({
    pending,
    isRecording: () => live.current.recordingState.isRecording,
    openDraft: () => editorRef.current?.draft,
    openDraftId: macroEditor?.draft.id,
  });
  const { dropDraftTest, draftStored } = test;

  const setMacros = useCallback((update: MacroListUpdate) => setMacroList(update), []);

  useEffect(() => {
    setIsColorPickerOpen(false);
    setIsIconPickerOpen(false);
    // An editor that went while the question about its steps was open (its Save was kept meanwhile) takes the
    // question with it.
    if (macroEditor) return;
    pendingLeave.current = null;
    setDiscardQuestion(null);
  }, [macroEditor]);

  const changeSteps = useCallback((change: (steps: MacroStep[]) => MacroStep[]) => {
    setMacroEditor((editor) => (editor ? { ...editor, draft: { ...editor.draft, groupedEvents: change(editor.draft.groupedEvents) } } : editor));
  }, []);

  // A finished recording lands in the open draft, once per recording.
  const wasRecording = useRef(recordingState.isRecording);
  useEffect(() => {
    const ended = wasRecording.current && !recordingState.isRecording;
    wasRecording.current = recordingState.isRecording;
    if (!ended || recordingState.events.length === 0 || !editorRef.current) return;
    dropDraftTest();
    setMacroEditor((editor) =>
      editor ? { ...editor, draft: draftWithRecording(editor.draft, recordingState, pageIds), unsavedRecording: true } : editor,
    );
    logger.info('Auto-saved recorded events to draft', {
      events: recordingState.events.length,
      steps: recordingState.groups.length,
    });
  }, [recordingState]);

  const replaceDraftRecording = useCallback((recorded: RecordedData) => {
    setMacroEditor((editor) =>
      editor ? { ...editor, draft: draftWithRecording(editor.draft, recorded, pageIds), unsavedRecording: true } : editor,
    );
  }, []);

  // Leaves the open editor by `then` (which closes it, opens another or deletes a macro) once nothing is lost:
  // a recording under way is stopped first, and recorded steps that no save has kept are dropped only after
  // the user agrees. Without an open editor `then` runs at once. `stopWaiting`: the editor stops waiting for a
  // Save or Delete that the store has not answered for long (and only then may be left while one waits).
  const leaveEditor = useCallback(async (then: () => void, stopWaiting = false) => {
    const editor = editorRef.current;
    if (!editor) return then();
    // Changes being stored are not lost by leaving: the store's answer still counts.
    const changed = !stopWaiting && draftChanged(editor);
    const holding = editorHolding(editor, live.current.recordingState, pending.current(), changed);
    const step = stopWaiting ? closeWithoutWaitingStep(editor.store, holding) : exitStep('close', holding);
    const waitingFor = stopWaiting && editor.store.kind === 'storing' ? editor.store.action : null;
    const go = (next: typeof step) => {
      if (next?.step === 'leave') then();
      else if (next?.step === 'ask') askBeforeLeaving(then, discardLoss(next.loses), waitingFor);
    };
    if (step?.step !== 'stop-first') return go(step);
    const recorded = await live.current.stopRecording();
    // One question at a time: the stop-shortcut question that this stop may have raised is answered first.
    await live.current.whenShortcutQuestionAnswered?.();
    go(afterStop(recorded ? recorded.events.length : null, holding));
  }, []);

  const openEditor = (editor: OpenEditorState, recorded: RecordedData) => {
    setMacroEditor({ ...editor, opened: editor.draft });
    live.current.dispatchRecording({ type: 'editor-opened', recorded });
  };

  const openAddMacro = useCallback(() => {
    const limit = live.current.maxMacroSlots;
    if (macrosRef.current.length >= limit) {
      warningToast('Macro limit reached', `You can store up to ${limit} macros for now.`);
      return;
    }
    void leaveEditor(() => openEditor({ mode: 'add', draft: newDraft(macrosRef.current, pageIds), store: STORE_IDLE }, IDLE_RECORDING));
  }, []);

  const openEditMacro = useCallback((macro: MacroItem) => {
    void leaveEditor(() => {
      const draft = draftFromMacro(macro);
      openEditor(
        { mode: 'edit', originalId: macro.id, draft, store: STORE_IDLE },
        { events: draft.rawEvents, groups: draft.groupedEvents, eventCount: draft.rawEvents.length },
      );
    });
  }, []);

  // Steps that an earlier quit put aside come back in an editor of their own, still unsaved.
  const openRecoveredEditor = useCallback((editor: OpenEditorState) => {
    const { rawEvents, groupedEvents } = editor.draft;
    void leaveEditor(() => openEditor(editor, { events: rawEvents, groups: groupedEvents, eventCount: rawEvents.length }));
  }, []);

  const handleMacroEditorClose = useCallback(() => void leaveEditor(() => setMacroEditor(null)), []);

  // Closes the editor while its Save or Delete still waits for the store: the change stays in the library, and
  // the store's answer still counts when it comes (a refusal takes the change back and says so in a toast).
  const handleCloseWithoutWaiting = useCallback(
    () =>
      void leaveEditor(() => {
        if (storeCall.current) storeCall.current.detached = true;
        setMacroEditor(null);
      }, true),
    [],
  );

  const handleMacroDraftChange = useCallback((fields: Partial<MacroDraft>) => {
    setMacroEditor((editor) => (editor ? { ...editor, draft: { ...editor.draft, ...fields } } : editor));
  }, []);

  const handleMacroActivationToggle = useCallback((id: string) => {
    setMacroList((list) => toggleActivation(list, id));
    live.current.onShuffleOrder();
  }, []);

  // Changes the library at once and answers the store's failure (null once it has kept the change); a refusal
  // takes the change back (`revert`), so the library stays as the store holds it.
  const changeLibrary = async (change: (list: MacroItem[]) => MacroItem[], revert: (list: MacroItem[]) => MacroItem[]) => {
    setMacroList(change);
    live.current.onShuffleOrder();
    let failure: string | null;
    try {
      failure = await (live.current.whenLibrarySaved?.() ?? Promise.resolve(null));
    } catch (reason) {
      failure = failureText(reason);
    }
    if (failure !== null) setMacroList(revert);
    return failure;
  };

  // A Save or Delete from the editor: the library changes at once and the editor waits, open and not
  // dismissible, for the store's answer. It closes once the store has kept the change; a refusal takes the
  // change back (`revert`), so the library stays as the store holds it, and is shown in the editor.
  const storeFromEditor = async (action: StoreAction, change: (list: MacroItem[]) => MacroItem[], revert: (list: MacroItem[]) => MacroItem[]) => {
    const editor = editorRef.current;
    if (!editor || editor.store.kind === 'storing') return;
    const draftId = editor.draft.id;
    const call = { detached: false };
    storeCall.current = call;
    const advance = (event: StoreEvent) => {
      // The editor that waited has been closed: an editor opened since on the same macro is not this call's.
      if (call.detached) return;
      setMacroEditor((current) => {
        // An editor on another draft is not this one's to close.
        if (!current || current.draft.id !== draftId) return current;
        const next = nextStorePhase(current.store, event);
        return next === 'closed' ? null : { ...current, store: next };
      });
    };
    // Marked at once, so that a second press before the next render finds it.
    editorRef.current = { ...editor, store: { kind: 'storing', action, overdue: false } };
    advance({ type: 'begin', action });
    const overdue = setTimeout(() => advance({ type: 'overdue' }), STORE_OVERDUE_MS);
    const failure = await changeLibrary(change, revert);
    clearTimeout(overdue);
    if (storeCall.current === call) storeCall.current = null;
    if (failure === null && action === 'save') draftStored(draftId, editor.draft.groupedEvents);
    advance({ type: 'answered', failure });
    const told = call.detached ? answerAfterClosing(action, failure) : null;
    if (told) errorToast(told.title, told.description);
  };

  const handleSaveMacro = useCallback(async () => {
    const editor = editorRef.current;
    if (!editor) return;
    const errors = validateForPlayback({ ...editor.draft, label: editor.draft.name }).filter((issue) => issue.type === 'error');
    if (errors.length > 0) {
      logger.warn('Macro has validation errors on save', { id: editor.draft.id, errors: errors.map((issue) => issue.message) });
    }
    const stored = macrosRef.current.find((item) => item.id === editor.originalId);
    const id = editor.mode === 'edit' ? editor.originalId! : editor.draft.id;
    await storeFromEditor(
      'save',
      (list) => saveDraft(list, editor, pageIds),
      (list) => revertSave(list, id, editor.mode === 'edit' ? stored : undefined),
    );
  }, []);

  const handleDeleteMacro = useCallback(async (macro?: MacroItem) => {
    if (macro) {
      // From the details panel: it closes an open editor, so it leaves the editor as every other way does.
      // Like the editor's Delete, it waits for the store: a refusal brings the macro back and says why.
      await leaveEditor(() => {
        setMacroEditor(null);
        const removed = macrosRef.current.find((item) => item.id === macro.id);
        void changeLibrary(
          (list) => deleteMacro(list, macro.id),
          (list) => (removed ? restoreMacro(list, removed) : list),
        ).then((failure) => {
          if (failure !== null) errorToast('The macro could not be deleted', failure);
        });
      });
      return;
    }
    const editor = editorRef.current;
    if (editor?.mode !== 'edit' || !editor.originalId) return;
    const id = editor.originalId;
    const removed = macrosRef.current.find((item) => item.id === id);
    await storeFromEditor(
      'delete',
      (list) => deleteMacro(list, id),
      (list) => (removed ? restoreMacro(list, removed) : list),
    );
  }, []);

  return {
    macros,
    setMacros,
    macroEditor,
    isColorPickerOpen,
    setIsColorPickerOpen,
    isIconPickerOpen,
    setIsIconPickerOpen,
    draftEventCount: macroEditor?.draft.groupedEvents.length ?? 0,
    customIntervalSeconds: Math.max(0, timeTextToSeconds(customInterval)),
    maxMacroSlots,
    lastTest: test.lastTest,
    // The question "Discard recorded steps?": open while a way out of the editor waits for the user's answer.
    discardQuestionOpen: discardQuestion !== null,
    // The question comes from closing the editor while the store has not answered its Save (or Delete).
    discardQuestionWaitingFor: discardQuestion?.waitingFor ?? null,
    // What the question names: recorded steps, or changes typed into the draft.
    discardQuestionLoses: discardQuestion?.loses ?? 'steps',
    answerDiscardQuestion,
    openAddMacro,
    openEditMacro,
    openRecoveredEditor,
    handleMacroDraftChange,
    handleMacroActivationToggle,
    handleDeleteStep: useCallback((id: string) => changeSteps((steps) => deleteStep(steps, id)), [changeSteps]),
    handleMoveStep: useCallback(
      (id: string, direction: 'up' | 'down') => changeSteps((steps) => moveStep(steps, id, direction)),
      [changeSteps],
    ),
    handleAddLoop: useCallback(
      (iterations: number, label?: string) => changeSteps((steps) => addLoop(steps, iterations, label, pageIds)),
      [changeSteps],
    ),
    handleDeleteLoop: useCallback((loopId: string) => changeSteps((steps) => deleteLoop(steps, loopId)), [changeSteps]),
    handleRenameLoop: useCallback(
      (loopId: string, label: string) => changeSteps((steps) => renameLoop(steps, loopId, label)),
      [changeSteps],
    ),
    handleAddPixelWait: useCallback(() => changeSteps((steps) => addPixelWait(steps, pageIds)), [changeSteps]),
    handleUpdatePixelWait: useCallback(
      (id: string, config: PixelWaitConfig) => changeSteps((steps) => updatePixelWait(steps, id, config)),
      [changeSteps],
    ),
    handleMacroEditorClose,
    handleCloseWithoutWaiting,
    handleTestMacro: test.handleTestMacro,
    handleStopTestMacro: test.handleStopTestMacro,
    handleSaveMacro,
    handleDeleteMacro,
    replaceDraftRecording,
  };
}

export type MacroManager = ReturnType<typeof useMacroManager>;
