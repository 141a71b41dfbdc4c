// The GTK fixture's text field for the end-to-end tests, as its standard output reports it: its window, where
// the field is on the screen and what it holds.
import { execFileSync, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { sleep, waitFor } from './webdriver.mjs';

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

// Clicks into the fixture's field and types there as the user, then waits until the field holds the text.
export async function typeIntoFixture(fixture, text) {
  const xdotool = (...args) => execFileSync('xdotool', args.map(String));
  xdotool('mousemove', '--sync', ...fixture.field);
  xdotool('click', 1);
  await sleep(200);
  const before = fixture.text;
  xdotool('type', '--delay', 60, text);
  await waitFor(`"${text}" in the fixture`, () => (fixture.text === before + text ? true : undefined), 20000);
}
