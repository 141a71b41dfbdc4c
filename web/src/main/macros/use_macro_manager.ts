// The macro manager: owns the library and the editor's draft, applies every edit, and plays a macro once as a
// test through the back end. Changes replace the library list, which makes the app-state keeper save at once.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { failureText, invoke } from '../../bridge';
import type { PendingAction } from '../shared/shell_context';
import { flattenGroups, FlattenLimitError } from './flatten';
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
  saveDraft,
  toggleActivation,
  updatePixelWait,
  type MacroDraft,
} from './library';
import { editorAfterStoreAnswer, type StoredEditorState } from './editor_close';
import type { MacroItem, MacroStep } from './macro_model';
import { errorToast, logger, pageIds, warningToast } from './page_services';
import { playbackFallback } from './playback_result';
import { IDLE_RECORDING, type RecordedData, type RecordingState } from './recording';
import { MINOR_STEP_TYPES, type PixelWaitConfig } from './steps';
import { timeTextToSeconds } from '../shared/time_text';
import type { MacroListUpdate } from './use_app_state';
import { usePendingMarker } from './use_pending_marker';
import { sanitizeEvents, validateForPlayback } from './validate';

export interface MacroManagerInputs {
  maxMacroSlots: number;
  onShuffleOrder: () => void;
  pendingAction: PendingAction | null;
  setPendingAction: (action: PendingAction | null) => void;
  recordingState: RecordingState;
  setRecordingState: (update: RecordingState | ((state: RecordingState) => RecordingState)) => void;
  customInterval: string;
  // Settles when the store has answered the save that a library change causes: null when it kept it, else the
  // failure's text.
  whenLibrarySaved?: () => Promise<string | null>;
}

// The open editor, whether its draft holds steps recorded since it opened that no save has kept yet, and why the
// store refused its last Save or Delete.
export type OpenMacroEditor = StoredEditorState;

export function useMacroManager(inputs: MacroManagerInputs) {
  const { maxMacroSlots, recordingState, setRecordingState, customInterval } = inputs;
  const [macros, setMacroList] = useState<MacroItem[]>([]);
  const [macroEditor, setMacroEditor] = useState<OpenMacroEditor | null>(null);
  const [isColorPickerOpen, setIsColorPickerOpen] = useState(false);
  const [isIconPickerOpen, setIsIconPickerOpen] = useState(false);

  const live = useRef(inputs);
  live.current = inputs;
  const macrosRef = useRef(macros);
  macrosRef.current = macros;
  const editorRef = useRef(macroEditor);
  editorRef.current = macroEditor;
  const { busy, mark, clear } = usePendingMarker(inputs.pendingAction, inputs.setPendingAction);

  const setMacros = useCallback((update: MacroListUpdate) => setMacroList(update), []);

  useEffect(() => {
    setIsColorPickerOpen(false);
    setIsIconPickerOpen(false);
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

  const openAddMacro = useCallback(() => {
    const limit = live.current.maxMacroSlots;
    if (macrosRef.current.length >= limit) {
      warningToast('Macro limit reached', `You can store up to ${limit} macros for now.`);
      return;
    }
    setMacroEditor({ mode: 'add', draft: newDraft(macrosRef.current, pageIds) });
    setRecordingState((state) => (state.isRecording ? state : IDLE_RECORDING));
  }, []);

  const openEditMacro = useCallback((macro: MacroItem) => {
    const draft = draftFromMacro(macro);
    setMacroEditor({ mode: 'edit', originalId: macro.id, draft });
    setRecordingState((state) =>
      state.isRecording
        ? state
        : { isRecording: false, events: draft.rawEvents, groups: draft.groupedEvents, eventCount: draft.rawEvents.length },
    );
  }, []);

  const handleMacroDraftChange = useCallback((fields: Partial<MacroDraft>) => {
    setMacroEditor((editor) => (editor ? { ...editor, draft: { ...editor.draft, ...fields } } : editor));
  }, []);

  const handleMacroActivationToggle = useCallback((id: string) => {
    setMacroList((list) => toggleActivation(list, id));
    live.current.onShuffleOrder();
  }, []);

  // A save or delete from the editor waits for the store's answer with the editor open (its button says so);
  // a second press meanwhile does nothing, so a double click saves one macro. The editor closes once the store
  // has kept the change and stays open with the failure when it refused it; `undo` then puts back what the
  // page would otherwise lose.
  const finishing = useRef(false);
  const finishInEditor = async (action: 'save' | 'delete', change: () => void, undo?: () => void) => {
    const draftId = editorRef.current?.draft.id;
    finishing.current = true;
    let failure: string | null = null;
    setMacroEditor((current) => (current?.storeFailure ? { ...current, storeFailure: undefined } : current));
    try {
      change();
      failure = await (live.current.whenLibrarySaved?.() ?? Promise.resolve(null));
    } finally {
      finishing.current = false;
      if (failure !== null) undo?.();
      // An editor opened on another macro meanwhile stays open.
      setMacroEditor((current) =>
        current && current.draft.id !== draftId ? current : current && editorAfterStoreAnswer(current, action, failure),
      );
    }
  };

  const handleSaveMacro = useCallback(async () => {
    const editor = editorRef.current;
    if (!editor || finishing.current) return;
    const errors = validateForPlayback({ ...editor.draft, label: editor.draft.name }).filter((issue) => issue.type === 'error');
    if (errors.length > 0) {
      logger.warn('Macro has validation errors on save', { id: editor.draft.id, errors: errors.map((issue) => issue.message) });
    }
    await finishInEditor('save', () => {
      setMacroList((list) => saveDraft(list, editor, pageIds));
      live.current.onShuffleOrder();
    });
  }, []);

  const handleDeleteMacro = useCallback(async (macro?: MacroItem) => {
    const editor = editorRef.current;
    const id = macro?.id ?? (editor?.mode === 'edit' ? editor.originalId : undefined);
    if (!id) return;
    const remove = () => {
      setMacroList((list) => deleteMacro(list, id));
      live.current.onShuffleOrder();
    };
    if (macro) {
      remove();
      setMacroEditor(null);
      return;
    }
    if (finishing.current) return;
    // A delete the store refused leaves the macro stored: the library shows it again.
    const removed = macrosRef.current.find((item) => item.id === id);
    await finishInEditor('delete', remove, removed && (() => setMacroList((list) => restoreMacro(list, removed))));
  }, []);

  const handleTestMacro = useCallback(async (macro?: MacroItem) => {
    const steps = macro ? macro.groupedEvents : editorRef.current?.draft.groupedEvents;
    if (busy() || !steps || steps.length === 0) return;
    mark('test-macro');
    try {
      const flattened = flattenGroups(steps, { excludeTypes: MINOR_STEP_TYPES });
      const events = sanitizeEvents(flattened);
      logger.debug('[test-macro] Playback pipeline', {
        steps: steps.length,
        flattened: flattened.length,
        sanitized: events.length,
        first: events[0],
        last: events[events.length - 1],
        types: events.slice(0, 10).map((event) => event.type),
      });
      const answer = await invoke('play_macro', { events });
      const fallback = playbackFallback(answer);
      if (fallback) warningToast('Test finished with a click off target', fallback);
    } catch (reason) {
      if (reason instanceof FlattenLimitError) errorToast('Macro is too long to play', reason.message);
      logger.error('Failed to test macro', { error: reason instanceof Error ? reason.message : failureText(reason) });
    } finally {
      clear('test-macro');
    }
  }, []);

  const handleStopTestMacro = useCallback(async () => {
    try {
      await invoke('cancel_playback');
      logger.debug('[test-macro] Playback cancelled');
    } catch (reason) {
      logger.error('Failed to cancel test playback', { error: failureText(reason) });
    }
    clear('test-macro');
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
    openAddMacro,
    openEditMacro,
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
    handleMacroEditorClose: useCallback(() => setMacroEditor(null), []),
    handleTestMacro,
    handleStopTestMacro,
    handleSaveMacro,
    handleDeleteMacro,
    replaceDraftRecording,
  };
}

export type MacroManager = ReturnType<typeof useMacroManager>;
