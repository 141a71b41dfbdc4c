// Composes the macro library of the main page once: the recording flow, the macro manager and the app-state
// keeper, wired into each other, and shares them with the views and dialogs through `useMacroLibrary`.
import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useRef } from 'preact/hooks';
import type { MutableRef } from 'preact/hooks';
import { useShell } from '../shared/shell_context';
import { MAX_MACRO_SLOTS } from './macro_model';
import type { RecordedData } from './recording';
import { useAppState, type AppState } from './use_app_state';
import { useMacroManager, type MacroManager } from './use_macro_manager';
import { useRecording, type Recording } from './use_recording';
import { useUnsavedRecording, type UnsavedRecordingFlow } from './use_unsaved_recording';

export interface MacroLibrary {
  manager: MacroManager;
  recording: Recording;
  appState: AppState;
  unsaved: UnsavedRecordingFlow;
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
  const unsaved = useUnsavedRecording({
    editor: manager.macroEditor,
    recording: recording.recordingState.isRecording,
    recordedEvents: recording.recordingState.events.length,
    ready: appState.isStateLoaded,
    macros: manager.macros,
    openRecovered: manager.openRecoveredEditor,
  });

  return (
    <MacroLibraryContext.Provider value={{ manager, recording, appState, unsaved, setLastRunTimestamp, setNextRunTimestamp }}>
      {children}
    </MacroLibraryContext.Provider>
  );
}
