import { describe, expect, it } from 'vitest';
import { createBridge, listenAll, on, type KeptText, type NativeChannel, type PartsMessage, type TextPart } from './bridge';
import { nativePieces } from './native_pieces';

// A native side that answers each message from a table and keeps what it was sent.
function fakeChannel(answer: (message: { cmd: string; args: Record<string, unknown> }) => Promise<unknown>) {
  const sent: { cmd: string; args: Record<string, unknown> }[] = [];
  const channel: NativeChannel = {
    postMessage: (text) => {
      if (typeof text !== 'string') throw new Error('a message in parts');
      const message = JSON.parse(text);
      sent.push(message);
      return answer(message);
    },
  };
  return { channel, sent };
}

describe('invoke', () => {
  const cases: { name: string; reply: () => Promise<unknown>; resolves?: unknown; rejects?: string }[] = [
    { name: 'a JSON reply is parsed', reply: async () => '{"a":[1,2]}', resolves: { a: [1, 2] } },
    { name: 'no reply value is null', reply: async () => undefined, resolves: null },
    { name: 'a JSON null reply is null', reply: async () => 'null', resolves: null },
    {
      name: 'an error object rejects with its message as plain text',
      reply: async () => {
        throw new Error('Command plugin:event|listen not allowed by ACL');
      },
      rejects: 'Command plugin:event|listen not allowed by ACL',
    },
    {
      name: 'a text rejection stays that text',
      reply: () => Promise.reject('Keep-awake is not active'),
      rejects: 'Keep-awake is not active',
    },
    {
      name: 'a reply that is not JSON is a failure naming the command',
      reply: async () => '{oops',
      rejects: 'Command greet answered a reply that is not JSON',
    },
  ];

  for (const testCase of cases) {
    it(testCase.name, async () => {
      const { channel, sent } = fakeChannel(testCase.reply);
      const bridge = createBridge(() => channel);
      const call = bridge.invoke('greet', { name: 'Ada' });
      if (testCase.rejects !== undefined) {
        const reason = await call.catch((error: unknown) => error);
        expect(typeof reason).toBe('string');
        expect(reason as string).toContain(testCase.rejects);
      } else {
        await expect(call).resolves.toEqual(testCase.resolves);
      }
      expect(sent).toEqual([{ cmd: 'greet', args: { name: 'Ada' } }]);
    });
  }

  it('fails with text when the page has no native side', async () => {
    const bridge = createBridge(() => undefined);
    await expect(bridge.invoke('greet')).rejects.toMatch(/not reachable/);
  });
});

describe('listen', () => {
  it('delivers only granted events to their own handlers until unlistened', async () => {
    const { channel, sent } = fakeChannel(async () => 'null');
    const bridge = createBridge(() => channel);
    const seen: string[] = [];
    const unlisten = await bridge.listen<number>('run-progress', (event) => seen.push(`${event.event}:${event.payload}`));
    await bridge.listen('run-paused', () => seen.push('paused'));

    bridge.receive('run-progress', 3);
    bridge.receive('run-stopped', null);
    await unlisten();
    bridge.receive('run-progress', 4);
    bridge.receive('run-paused', null);

    expect(seen).toEqual(['run-progress:3', 'paused']);
    expect(sent).toEqual([
      { cmd: 'plugin:event|listen', args: { event: 'run-progress', handler: 1 } },
      { cmd: 'plugin:event|listen', args: { event: 'run-paused', handler: 2 } },
      { cmd: 'plugin:event|unlisten', args: { event: 'run-progress', eventId: 1 } },
    ]);
  });

  it('registers nothing when the shell refuses the listener', async () => {
    const { channel } = fakeChannel(() => Promise.reject(new Error('Command plugin:event|listen not allowed by ACL')));
    const bridge = createBridge(() => channel);
    const seen: unknown[] = [];
    await expect(bridge.listen('run-started', (event) => seen.push(event))).rejects.toBe(
      'Command plugin:event|listen not allowed by ACL',
    );
    bridge.receive('run-started', {});
    expect(seen).toEqual([]);
  });

  it('keeps delivering to other handlers when one throws', async () => {
    const { channel } = fakeChannel(async () => 'null');
    const bridge = createBridge(() => channel);
    const seen: string[] = [];
    await bridge.listen('app-notification', () => {
      throw new Error('faulty');
    });
    await bridge.listen('app-notification', () => seen.push('second'));
    const originalError = console.error;
    console.error = () => {};
    try {
      bridge.receive('app-notification', { title: 't', body: 'b' });
    } finally {
      console.error = originalError;
    }
    expect(seen).toEqual(['second']);
  });
});

describe('listenAll', () => {
  // A native side whose listener grants wait until the test answers them; one event's grant is refused.
  function heldGrants(refused: string | null) {
    const grants: (() => void)[] = [];
    const { channel, sent } = fakeChannel((message) => {
      if (message.cmd !== 'plugin:event|listen') return Promise.resolve('null');
      if (message.args.event === refused) return Promise.reject('listener refused');
      return new Promise((resolve) => grants.push(() => resolve('null')));
    });
    const withdrawn = () => sent.filter((message) => message.cmd === 'plugin:event|unlisten').map((message) => message.args.event);
    return { bridge: createBridge(() => channel), grant: () => grants.splice(0).forEach((answer) => answer()), withdrawn };
  }
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

  const cases: { name: string; refused: string | null; stopBeforeGrant: boolean; ready: boolean; withdrawn: string[]; failures: number }[] = [
    { name: 'all granted: both deliver until stopped', refused: null, stopBeforeGrant: false, ready: true, withdrawn: ['run-started', 'run-paused'], failures: 0 },
    { name: 'one refused: the granted one is withdrawn at once', refused: 'run-paused', stopBeforeGrant: false, ready: false, withdrawn: ['run-started'], failures: 1 },
    { name: 'stopped before the grants answer: withdrawn when they do', refused: null, stopBeforeGrant: true, ready: false, withdrawn: ['run-started', 'run-paused'], failures: 0 },
  ];
  for (const testCase of cases) {
    it(testCase.name, async () => {
      const { bridge, grant, withdrawn } = heldGrants(testCase.refused);
      const seen: string[] = [];
      const failures: unknown[] = [];
      const listening = listenAll(
        bridge.listen,
        [on('run-started', () => seen.push('started')), on('run-paused', () => seen.push('paused'))],
        (reason) => failures.push(reason),
      );
      if (testCase.stopBeforeGrant) listening.stop();
      await flush();
      grant();
      expect(await listening.ready).toBe(testCase.ready);
      bridge.receive('run-started', null);
      bridge.receive('run-paused', null);
      expect(seen).toEqual(testCase.ready ? ['started', 'paused'] : []);
      listening.stop();
      listening.stop();
      await flush();
      expect(withdrawn()).toEqual(testCase.withdrawn);
      bridge.receive('run-started', null);
      expect(seen.length).toBe(testCase.ready ? 2 : 0);
      expect(failures).toEqual(testCase.refused ? ['listener refused'] : []);
    });
  }
});

describe('a call with its arguments in parts', () => {
  // The native side of a view: joins each message's text from what it keeps, answers a command from `answer`.
  function partsChannel(answer: (cmd: string) => Promise<unknown> = async () => 'null') {
    const pieces = nativePieces();
    const posted: PartsMessage[] = [];
    const joined: string[] = [];
    const channel: NativeChannel = {
      postMessage: async (message) => {
        if (typeof message === 'string') throw new Error('expected a message in parts');
        posted.push(message);
        const result = pieces.receive(message);
        if ('refused' in result) throw result.refused;
        if (result.text === null) return 'null';
        joined.push(result.text);
        return answer(JSON.parse(result.text).cmd);
      },
    };
    return { channel, pieces, posted, joined };
  }
  const big = (name: string) => ({ key: { name }, text: `[${JSON.stringify(name.repeat(3))}]` });
  const a = big('a');
  const b = big('b');
  const c = big('c');
  const text = (...parts: TextPart[]) => parts.map((part) => (typeof part === 'string' ? part : part.text)).join('');
  const callText = (...parts: TextPart[]) => `{"cmd":"save_app_state","args":${text(...parts)}}`;

  type Step = { keep: KeptText[] } | { call: TextPart[]; fails?: string };
  const cases: { name: string; answer?: (cmd: string) => Promise<unknown>; steps: Step[]; keeps: number[]; kept: number }[] = [
    {
      name: 'unchanged parts cross once; a later call only names them',
      steps: [{ call: ['{"x":', a, ',"y":', b, '}'] }, { call: ['{"x":', a, ',"y":', b, ',"z":1}'] }],
      keeps: [2, 0],
      kept: 2,
    },
    {
      name: 'a part a call no longer uses is forgotten on both sides',
      steps: [{ call: ['{"x":', a, ',"y":', b, '}'] }, { call: ['{"x":', c, ',"y":', b, '}'] }],
      keeps: [2, 1],
      kept: 2,
    },
    {
      name: 'texts handed over ahead are not sent again; those already kept are not handed over twice',
      steps: [{ keep: [a, b] }, { keep: [a] }, { call: ['{"x":', a, ',"y":', b, '}'] }],
      keeps: [2, 0],
      kept: 2,
    },
    {
      name: 'after a failed call the next one starts over with every part',
      answer: (cmd) => Promise.reject(`Database error from ${cmd}`),
      steps: [
        { call: ['{"x":', a, '}'], fails: 'Database error from save_app_state' },
        { call: ['{"x":', a, '}'], fails: 'Database error from save_app_state' },
      ],
      keeps: [1, 1],
      kept: 1,
    },
  ];
  for (const testCase of cases) {
    it(testCase.name, async () => {
      const { channel, pieces, posted, joined } = partsChannel(testCase.answer);
      const bridge = createBridge(() => channel);
      const expected: string[] = [];
      for (const step of testCase.steps) {
        if ('keep' in step) {
          await bridge.keepTexts(step.keep);
          continue;
        }
        expected.push(callText(...step.call));
        const call = bridge.invokeWithArgsParts('save_app_state', step.call);
        if (step.fails) await expect(call).rejects.toBe(step.fails);
        else await expect(call).resolves.toBeNull();
      }
      expect(joined).toEqual(expected);
      expect(posted.map((message) => message.keep?.length ?? 0)).toEqual(testCase.keeps);
      expect(posted[0].reset).toBe(true);
      expect(pieces.kept.size).toBe(testCase.kept);
    });
  }

  it('recovers when the native side refuses a part it does not keep', async () => {
    const { channel, pieces, joined } = partsChannel();
    const bridge = createBridge(() => channel);
    await bridge.invokeWithArgsParts('save_app_state', ['{"x":', a, '}']);
    pieces.kept.clear(); // as after a message the shell refused before keeping its parts
    await expect(bridge.invokeWithArgsParts('save_app_state', ['{"x":', a, '}'])).rejects.toBe('Invalid bridge message: no kept piece 1');
    await bridge.invokeWithArgsParts('save_app_state', ['{"x":', a, '}']);
    expect(joined).toEqual([callText('{"x":', a, '}'), callText('{"x":', a, '}')]);
  });
});
