// Composes the macro library of the main page once: the recording flow, the macro manager and the app-state
// keeper, wired into each other, and shares them with the views and dialogs through `useMacroLibrary`.
import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useRef } from 'preact/hooks';
import type { MutableRef } from 'preact/hooks';
import { useShell } from '../shared/shell_context';
import { editorHolding, exitStep, type ExitStep } from './editor_exit';
import { draftChanged } from './editor_session';
import { MAX_MACRO_SLOTS } from './macro_model';
import type { RecordedData } from './recording';
import { useAppState, type AppState } from './use_app_state';
import { useMacroManager, type MacroManager } from './use_macro_manager';
import { useRecording, type Recording } from './use_recording';
import { useQuitQuestion, type QuitQuestionFlow } from './use_quit_question';
import { useUnsavedRecording, type UnsavedRecordingFlow } from './use_unsaved_recording';

export interface MacroLibrary {
  manager: MacroManager;
  recording: Recording;
  appState: AppState;
  unsaved: UnsavedRecordingFlow;
  quit: QuitQuestionFlow;
  // The run controller puts its setters here; loading hands the restored time stamps through them.
  setLastRunTimestamp: MutableRef<((value: number) => void) | null>;
  setNextRunTimestamp: MutableRef<((value: number) => void) | null>;
}

const MacroLibraryContext = createContext<MacroLibrary | null>(null);

export function useMacroLibrary(): MacroLibrary {
  const library = useContext(MacroLibraryContext);
  if (!library) throw new Error('useMacroLibrary must be used within MacroLibraryProvider');
  return library;
}

export function MacroLibraryProvider({ children }: { children?: ComponentChildren }) {
  const { pendingAction, setPendingAction, checkStatus } = useShell();
  const setLastRunTimestamp = useRef<((value: number) => void) | null>(null);
  const setNextRunTimestamp = useRef<((value: number) => void) | null>(null);
  const managerRef = useRef<MacroManager | null>(null);
  const appStateRef = useRef<AppState | null>(null);

  const recording = useRecording({
    pendingAction,
    setPendingAction,
    checkStatus,
    onShortcutStepsRemoved: useCallback((recorded: RecordedData) => managerRef.current?.replaceDraftRecording(recorded), []),
    editorRecords: useCallback(() => !!managerRef.current?.macroEditor, []),
  });
  const manager = useMacroManager({
    maxMacroSlots: MAX_MACRO_SLOTS,
    onShuffleOrder: useCallback(() => appStateRef.current?.setRingSeed(Math.random()), []),
    pendingAction,
    setPendingAction,
    recordingState: recording.recordingState,
    dispatchRecording: recording.dispatchRecording,
    stopRecording: recording.handleStopRecording,
    whenShortcutQuestionAnswered: recording.whenShortcutQuestionAnswered,
    customInterval: recording.customInterval,
    whenLibrarySaved: useCallback(() => appStateRef.current?.whenSaved() ?? Promise.resolve(null), []),
  });
  managerRef.current = manager;
  const appState = useAppState({ setMacros: manager.setMacros, setLastRunTimestamp, setNextRunTimestamp });
  appStateRef.current = appState;
  appState.syncExternalState({ macros: manager.macros });
  const { macroEditor: editor } = manager;
  const { isRecording, stopFailed } = recording.recordingState;
  const unsaved = useUnsavedRecording({
    editor,
    // A stop that failed left what the recording took with the back end: the record goes on naming the
    // recording, so that the back end neither drops it nor takes the draft without it.
    recording: isRecording || (!!stopFailed && editor !== null),
    recordedEvents: recording.recordingState.events.length,
    ready: appState.isStateLoaded,
    macros: manager.macros,
    openRecovered: manager.openRecoveredEditor,
  });
  const quit = useQuitQuestion({
    editorOpen: editor !== null,
    quitStep: (): ExitStep =>
      editor ? exitStep('quit', editorHolding(editor, recording.recordingState, pendingAction, draftChanged(editor))) : { step: 'leave' },
    holdingKeys: [editor, isRecording, stopFailed],
  });

  return (
    <MacroLibraryContext.Provider value={{ manager, recording, appState, unsaved, quit, setLastRunTimestamp, setNextRunTimestamp }}>
      {children}
    </MacroLibraryContext.Provider>
  );
}
