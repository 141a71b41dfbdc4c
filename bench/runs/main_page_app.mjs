// The application started for a run benchmark with a data folder of its own, on its main page, and the page's
// command bridge. `close` ends the application and removes the folder.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { WebDriverSession, invokeScript, waitFor } from '../../tests/support/webdriver.mjs';

export async function openMainPage(binary) {
  const data = mkdtempSync(join(tmpdir(), 'pelliquart-bench-'));
  let session;
  let main;
  const close = async () => {
    if (session) await session.close();
    rmSync(data, { recursive: true, force: true });
  };
  try {
    session = await WebDriverSession.start({ binary, env: { ...process.env, XDG_DATA_HOME: data } });
    main = await waitFor('the main page', async () => (await session.findPage('index.html')) ?? undefined, 30000);
    await session.switchTo(main);
  } catch (error) {
    await close();
    throw error;
  }
  const call = async (cmd, args = {}) => {
    const answer = await session.executeAsync(invokeScript, [cmd, args]);
    if ('err' in answer) throw new Error(`${cmd}: ${answer.err}`);
    return answer.ok;
  };
  return { session, main, call, close };
}
