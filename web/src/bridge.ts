// The pages' only road to the back end. Commands go out through the WebKit script message handler with reply and
// come back as promises; events come in through one global function that the native side calls in every view.
//
// Wire form (the native side keeps the same names in config/bridge_names.h):
//   page -> native  window.webkit.messageHandlers[MESSAGE_HANDLER_NAME].postMessage(JSON text {"cmd", "args"})
//                   resolves with the result as JSON text, or rejects with the failure text
//                   or, for a large text that is mostly sent unchanged again, the same text in parts (PartsMessage):
//                   the native side keeps the parts it is asked to keep, per view, and later messages only name them
//   native -> page  window[EVENT_RECEIVER_NAME](event name, payload as a JSON value)
// A listener is granted by the shell operation `plugin:event|listen` {event, handler}, where handler is the page's own
// listener id, and withdrawn by `plugin:event|unlisten` {event, eventId}.
import { EVENT_LISTEN, EVENT_UNLISTEN, type CommandName, type EventName, type ShellOperation } from './contracts';

export const MESSAGE_HANDLER_NAME = 'pelliquart';
export const EVENT_RECEIVER_NAME = '__pelliquartReceiveEvent';
// What the native side calls a message that only keeps texts, in its failure texts.
const KEEP_TEXTS = 'keep pieces';

// A text in parts, taken in this order: forget every kept text (`reset`: the native side may still keep those of
// an earlier document, or of a message it refused), forget those `drop` names, keep each text of `keep` under its
// id, then join `text`, whose numbers name kept texts. Without `text` the message only keeps and answers null.
export interface PartsMessage {
  reset?: true;
  drop?: number[];
  keep?: [number, string][];
  text?: (string | number)[];
}

export interface NativeChannel {
  postMessage(message: string | PartsMessage): Promise<unknown>;
}

// A text that crosses once and is then kept on the native side, known by `key`: an object that stands for this
// text as long as it is unchanged (a list that is never changed in place, for instance).
export interface KeptText {
  key: object;
  text: string;
}

export type TextPart = string | KeptText;

export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T> = (event: BridgeEvent<T>) => void;
export type Unlisten = () => Promise<void>;
export type InvokeArgs = Record<string, unknown>;

export interface Bridge {
  invoke<T = unknown>(name: CommandName | ShellOperation, args?: InvokeArgs): Promise<T>;
  // The same call with its arguments already serialised (a JSON object's text), for a caller that keeps the
  // text of a large argument between calls instead of serialising it whole each time.
  invokeWithArgsText<T = unknown>(name: CommandName, argsText: string): Promise<T>;
  // The same call with its arguments' text in parts. A kept part crosses once; later calls only name it, and the
  // native side joins the same text. Kept parts that a call does not use are forgotten.
  invokeWithArgsParts<T = unknown>(name: CommandName, argsParts: readonly TextPart[]): Promise<T>;
  // Hands texts over ahead of the call that will use them, so that call stays small.
  keepTexts(texts: readonly KeptText[]): Promise<void>;
  listen<T = unknown>(event: EventName, handler: EventHandler<T>): Promise<Unlisten>;
  receive(event: string, payload: unknown): void;
}

// A failure reaches page code as plain text, whatever form the native side rejected with.
export function failureText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === 'string') return reason;
  return String(reason);
}

// `channel` is asked at each call, so a page that loads before the handler exists still reaches it later.
export function createBridge(channel: () => NativeChannel | undefined): Bridge {
  const listeners = new Map<number, { event: string; handler: EventHandler<unknown> }>();
  let nextListenerId = 1;

  // What the native side keeps for this document, mirrored: every message reaches it in the order sent.
  const kept = new Map<object, number>();
  let nextPieceId = 1;
  let keptUnknown = true;

  function partsMessage(parts: readonly TextPart[], join: boolean): PartsMessage {
    const message: PartsMessage = {};
    if (keptUnknown) {
      message.reset = true;
      kept.clear();
      keptUnknown = false;
    }
    const keep: [number, string][] = [];
    const used = new Set<object>();
    const text: (string | number)[] = [];
    for (const part of parts) {
      if (typeof part === 'string') {
        if (part !== '') text.push(part);
        continue;
      }
      let id = kept.get(part.key);
      if (id === undefined) {
        id = nextPieceId++;
        kept.set(part.key, id);
        keep.push([id, part.text]);
      }
      used.add(part.key);
      text.push(id);
    }
    if (keep.length > 0) message.keep = keep;
    if (join) {
      const drop: number[] = [];
      for (const [key, id] of kept) {
        if (used.has(key)) continue;
        drop.push(id);
        kept.delete(key);
      }
      if (drop.length > 0) message.drop = drop;
      message.text = text;
    }
    return message;
  }

  // A refused message may have been refused before its parts were kept: the next one starts over.
  const forgetKept = (reason: unknown) => {
    keptUnknown = true;
    throw reason;
  };

  function invokeWithArgsParts<T>(name: CommandName, argsParts: readonly TextPart[]): Promise<T> {
    return send<T>(name, () => partsMessage([`{"cmd":${JSON.stringify(name)},"args":`, ...argsParts, '}'], true)).catch(forgetKept);
  }

  async function keepTexts(texts: readonly KeptText[]): Promise<void> {
    const fresh = texts.filter((text) => !kept.has(text.key));
    if (fresh.length === 0) return;
    await send(KEEP_TEXTS, () => partsMessage(fresh, false)).catch(forgetKept);
  }

  function invoke<T>(name: CommandName | ShellOperation, args: InvokeArgs = {}): Promise<T> {
    return send(name, () => JSON.stringify({ cmd: name, args }));
  }

  function invokeWithArgsText<T>(name: CommandName, argsText: string): Promise<T> {
    return send(name, () => `{"cmd":${JSON.stringify(name)},"args":${argsText}}`);
  }

  async function send<T>(name: string, message: () => string | PartsMessage): Promise<T> {
    const native = channel();
    if (!native) throw `Command ${name} failed: the back end is not reachable from this page`;
    let reply: unknown;
    try {
      reply = await native.postMessage(message());
    } catch (reason) {
      throw failureText(reason);
    }
    if (reply === undefined || reply === null) return null as T;
    if (typeof reply !== 'string') return reply as T;
    try {
      return JSON.parse(reply) as T;
    } catch (reason) {
      throw `Command ${name} answered a reply that is not JSON: ${failureText(reason)}`;
    }
  }

  async function listen<T>(event: EventName, handler: EventHandler<T>): Promise<Unlisten> {
    const id = nextListenerId++;
    await invoke(EVENT_LISTEN, { event, handler: id });
    listeners.set(id, { event, handler: handler as EventHandler<unknown> });
    return async () => {
      if (!listeners.delete(id)) return;
      await invoke(EVENT_UNLISTEN, { event, eventId: id });
    };
  }

  function receive(event: string, payload: unknown): void {
    for (const [id, listener] of [...listeners]) {
      if (listener.event !== event) continue;
      try {
        listener.handler({ event, id, payload });
      } catch (error) {
        // One faulty handler must not keep the event from the others.
        console.error(`Handler of ${event} failed:`, error);
      }
    }
  }

  return { invoke, invokeWithArgsText, invokeWithArgsParts, keepTexts, listen, receive };
}

interface WebKitHost {
  webkit?: { messageHandlers?: Record<string, NativeChannel | undefined> };
}

const pageBridge = createBridge(() => (globalThis as WebKitHost).webkit?.messageHandlers?.[MESSAGE_HANDLER_NAME]);
(globalThis as Record<string, unknown>)[EVENT_RECEIVER_NAME] = pageBridge.receive;

export const invoke = pageBridge.invoke;
export const invokeWithArgsText = pageBridge.invokeWithArgsText;
export const invokeWithArgsParts = pageBridge.invokeWithArgsParts;
export const keepTexts = pageBridge.keepTexts;
export const listen = pageBridge.listen;

export type EventListenerEntry = readonly [EventName, EventHandler<never>];

// One entry of `listenAll`, with its payload type.
export function on<T = unknown>(event: EventName, handler: EventHandler<T>): EventListenerEntry {
  return [event, handler];
}

export interface Listening {
  // Settles once every registration has answered: true when all of them are in place.
  ready: Promise<boolean>;
  // Withdraws every listener, also those whose registration answers only later.
  stop(): void;
}

// Registers several listeners as one: all or none. When one registration fails, those that succeeded are withdrawn
// again, so a view never follows half of its events, and a view mounted anew (after "Try Again") never finds the
// handlers of its previous mount still in place. `onFailure` hears the first failure.
export function listenAll(
  listen: Bridge['listen'],
  entries: readonly EventListenerEntry[],
  onFailure: (reason: unknown) => void,
): Listening {
  let stopped = false;
  let granted: Unlisten[] = [];
  const withdraw = (list: readonly Unlisten[]) => {
    for (const unlisten of list) unlisten().catch(() => undefined);
  };
  const ready = Promise.allSettled(entries.map(([event, handler]) => listen(event, handler as EventHandler<unknown>))).then(
    (results) => {
      const succeeded = results.flatMap((result) => (result.status === 'fulfilled' ? [result.value] : []));
      const failed = results.find((result): result is PromiseRejectedResult => result.status === 'rejected');
      if (failed) onFailure(failed.reason);
      if (failed || stopped) {
        withdraw(succeeded);
        return false;
      }
      granted = succeeded;
      return true;
    },
  );
  return {
    ready,
    stop() {
      stopped = true;
      withdraw(granted);
      granted = [];
    },
  };
}
