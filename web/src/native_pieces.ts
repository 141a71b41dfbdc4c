// The native side's handling of a message in parts, for tests: keeps texts per view as the shell does and joins
// the text of each message, refusing one that names a text it does not keep (and then keeping nothing of it).
import type { PartsMessage } from './bridge';

export function nativePieces() {
  const kept = new Map<number, string>();
  return {
    kept,
    // The joined text of a message (null for one that only keeps), or the failure text the shell answers.
    receive(message: PartsMessage): { text: string | null } | { refused: string } {
      const after = new Map(message.reset ? [] : kept);
      for (const id of message.drop ?? []) after.delete(id);
      for (const [id, text] of message.keep ?? []) after.set(id, text);
      let text: string | null = null;
      if (message.text) {
        text = '';
        for (const part of message.text) {
          if (typeof part === 'string') text += part;
          else if (after.has(part)) text += after.get(part);
          else return { refused: `Invalid bridge message: no kept piece ${part}` };
        }
      }
      kept.clear();
      after.forEach((value, id) => kept.set(id, value));
      return { text };
    },
  };
}
