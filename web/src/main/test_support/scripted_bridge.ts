// A scripted native side for component tests: installed where the page's bridge looks for the WebKit message
// handler, it answers each command from a table and records every call in order. A command missing from the
// table answers as the back end does for an unknown command.

import type { PartsMessage } from '../../bridge';
import { nativePieces } from '../../native_pieces';

export type Answer = (args: Record<string, unknown>) => unknown;

export interface ScriptedBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  answers: Record<string, Answer>;
  // Command names in call order, without the page's log records.
  names(): string[];
  logs(): Record<string, unknown>[];
  remove(): void;
}

// An answer that fails with the given text.
export function failWith(text: string): Answer {
  return () => {
    throw text;
  };
}

// A reply that crosses as it is, not as JSON: what a back end sends whose answer cannot be read.
class RawReply {
  constructor(readonly text: string) {}
}

export function rawReply(text: string): Answer {
  return () => new RawReply(text);
}

// An answer held until the test releases it.
export function held<T>(): { answer: Answer; release(value: T): void; fail(text: string): void } {
  let settle: { resolve(value: T): void; reject(text: string): void } | null = null;
  const promise = new Promise<T>((resolve, reject) => (settle = { resolve, reject }));
  return {
    answer: () => promise,
    release: (value) => settle!.resolve(value),
    fail: (text) => settle!.reject(text),
  };
}

export function installScriptedBridge(answers: Record<string, Answer>): ScriptedBridge {
  const bridge: ScriptedBridge = {
    calls: [],
    answers,
    names: () => bridge.calls.filter((call) => call.cmd !== 'frontend_log').map((call) => call.cmd),
    logs: () => bridge.calls.filter((call) => call.cmd === 'frontend_log').map((call) => call.args),
    remove: () => {
      delete (globalThis as Record<string, unknown>).webkit;
    },
  };
  const pieces = nativePieces();
  (globalThis as Record<string, unknown>).webkit = {
    messageHandlers: {
      pelliquart: {
        async postMessage(message: string | PartsMessage) {
          let text: string;
          if (typeof message === 'string') {
            text = message;
          } else {
            const joined = pieces.receive(message);
            if ('refused' in joined) throw joined.refused;
            if (joined.text === null) return 'null';
            text = joined.text;
          }
          const { cmd, args } = JSON.parse(text) as { cmd: string; args: Record<string, unknown> };
          bridge.calls.push({ cmd, args });
          const answer = bridge.answers[cmd] ?? (cmd === 'frontend_log' ? () => null : undefined);
          if (!answer) throw `Command ${cmd} not found`;
          const value = await answer(args);
          if (value instanceof RawReply) return value.text;
          return value === undefined ? 'null' : JSON.stringify(value);
        },
      },
    },
  };
  return bridge;
}
