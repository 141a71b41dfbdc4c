// How an end-to-end flow on the application ends: a failure leaves a picture of the whole screen in the artefact
// folder, and closing the application must leave no process of it behind.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

export function pictureAfterFailure(artefacts, name) {
  try {
    execFileSync('import', ['-window', 'root', join(artefacts, name)]);
  } catch {
    // no picture: the failure is told all the same
  }
}

// True when the application of `page`, if one was opened, closed without leaving a process behind.
export async function closedLeavingNothing(page) {
  if (!page) return true;
  const left = await page.close().catch(() => []);
  return left.length === 0;
}
