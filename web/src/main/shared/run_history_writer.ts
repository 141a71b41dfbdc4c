// Writes the run history for the page's runs. A short run can end before the store has answered the entry's
// creation, so each completion waits for its own creation; the history is marked stale only once the completion
// has been answered, so a reload never reads the entry still open.
import { NONE_NOT_PLAYED, type NotPlayedCounts } from './not_played';
import type { HistoryStatus } from './run_state';

export interface RunHistoryDeps {
  invoke(name: 'create_run_entry' | 'complete_run_entry', args: Record<string, unknown>): Promise<unknown>;
  markStale(): void;
  logError(message: string, error: unknown): void;
}

export interface RunHistoryWriter {
  create(id: string, macroCount: number): Promise<void>;
  complete(id: string | null, status: HistoryStatus, errorMessage: string | null, notPlayed?: NotPlayedCounts): Promise<void>;
}

export function createRunHistoryWriter(deps: RunHistoryDeps): RunHistoryWriter {
  const creations = new Map<string, Promise<boolean>>();

  function create(id: string, macroCount: number): Promise<void> {
    const created = deps.invoke('create_run_entry', { id, macroCount }).then(
      () => true,
      (error: unknown) => {
        deps.logError('Failed to create run history entry', error);
        return false;
      },
    );
    creations.set(id, created);
    return created.then(() => undefined);
  }

  async function complete(
    id: string | null,
    status: HistoryStatus,
    errorMessage: string | null,
    notPlayed: NotPlayedCounts = NONE_NOT_PLAYED,
  ): Promise<void> {
    try {
      if (id === null) return;
      const created = creations.get(id) ?? Promise.resolve(true);
      creations.delete(id);
      // An entry whose creation failed does not exist: completing it could only fail again.
      if (!(await created)) return;
      await deps.invoke('complete_run_entry', { id, status, errorMessage, notPlayed });
    } catch (error) {
      deps.logError('Failed to complete run history entry', error);
    } finally {
      deps.markStale();
    }
  }

  return { create, complete };
}
