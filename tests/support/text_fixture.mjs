// The GTK fixture's text field and button for the end-to-end tests, as its standard output reports them: its
// window, where the field and the button are on the screen, what the field holds and how often the button was
// pressed.
import { execFileSync, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { sleep, waitFor } from './webdriver.mjs';

// `options`: the fixture's own, such as '--at', 300, 300, '--title', 'Preferences'.
export async function startTextFixture(binary, options = []) {
  const child = spawn(binary, options.map(String), { stdio: ['ignore', 'pipe', 'inherit'] });
  const fixture = { child, text: '', clicks: 0, stop: () => child.kill('SIGTERM') };
  createInterface({ input: child.stdout }).on('line', (line) => {
    const [kind, ...rest] = line.split(' ');
    if (kind === 'ready') fixture.ready = rest.map(Number);
    if (kind === 'text') fixture.text = rest.join(' ');
    if (kind === 'clicks') fixture.clicks = Number(rest[0]);
    // With '--menu': where its Edit menu is, once that menu has popped up its last item, and the item chosen.
    if (kind === 'menu') fixture.menu = rest.map(Number);
    if (kind === 'item') fixture.item = rest.map(Number);
    if (kind === 'activated') fixture.activated = rest.join(' ');
    // With '--dialog': its "Preferences" dialog's window and the centre of its "Apply" button, and how often
    // that button was pressed.
    if (kind === 'dialog') fixture.dialog = rest.map(Number);
    if (kind === 'dialog-clicks') fixture.dialogClicks = Number(rest[0]);
  });
  const [id, fieldX, fieldY, buttonX, buttonY] = await waitFor('the fixture', () => fixture.ready, 20000);
  fixture.id = id;
  fixture.field = [fieldX, fieldY];
  fixture.button = [buttonX, buttonY];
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
