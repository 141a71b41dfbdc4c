// A bridge for component tests whose native side answers from a table and records every command but the
// listener grants; events are pushed through the bridge's `receive`.
import { createBridge } from '../../bridge';

export type Answer = (args: Record<string, unknown>) => unknown;

export function scriptedBridge(answers: Record<string, Answer>) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const bridge = createBridge(() => ({
    async postMessage(text: string) {
      const { cmd, args } = JSON.parse(text) as { cmd: string; args: Record<string, unknown> };
      if (cmd.startsWith('plugin:event')) return 'null';
      calls.push({ cmd, args });
      const answer = answers[cmd];
      if (!answer) throw `Command ${cmd} not found`;
      return JSON.stringify((await answer(args)) ?? null);
    },
  }));
  return { bridge, calls, names: () => calls.map((call) => call.cmd) };
}
