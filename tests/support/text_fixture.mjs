// The GTK fixture's text field for the end-to-end tests, as its standard output reports it: its window, where
// the field is on the screen and what it holds.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { waitFor } from './webdriver.mjs';

export async function startTextFixture(binary) {
  const child = spawn(binary, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const fixture = { child, text: '' };
  createInterface({ input: child.stdout }).on('line', (line) => {
    const [kind, ...rest] = line.split(' ');
    if (kind === 'ready') fixture.ready = rest.map(Number);
    if (kind === 'text') fixture.text = rest.join(' ');
  });
  const [id, fieldX, fieldY] = await waitFor('the fixture', () => fixture.ready, 20000);
  fixture.id = id;
  fixture.field = [fieldX, fieldY];
  return fixture;
}
