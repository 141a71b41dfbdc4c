// An update site for tests: HTTPS with the certificate given, one behaviour per path prefix. Prints the port it
// listens on, then serves until it is killed. Usage: node update_site_fixture.mjs <certificate folder>
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { join } from 'node:path';

const folder = process.argv[2];
const server = createServer({
  key: readFileSync(join(folder, 'server-key.pem')),
  cert: readFileSync(join(folder, 'server.pem')),
});

const json = (response, status, value) => {
  response.writeHead(status, { 'content-type': 'application/json' });
  response.end(typeof value === 'string' ? value : JSON.stringify(value));
};

server.on('request', (request, response) => {
  const origin = `https://127.0.0.1:${server.address().port}`;
  const [, prefix] = request.url.split('/');
  switch (prefix) {
    case 'newer':
      return json(response, 200, { version: '2.2.0', downloadUrl: `${origin}/download/2.2.0`, notes: 'x' });
    case 'same':
      return json(response, 200, { version: '2.1.2' });
    case 'foreign-download':
      return json(response, 200, { version: '2.2.0', downloadUrl: 'https://elsewhere.example/pelliquart.deb' });
    case 'plain-download':
      return json(response, 200, { version: '2.2.0', downloadUrl: `http://127.0.0.1:${server.address().port}/download` });
    case 'empty-download':
      return json(response, 200, { version: '2.2.0', downloadUrl: '' });
    case 'numeric-version':
      return json(response, 200, { version: 3, downloadUrl: 7 });
    case 'forged-version':
      return json(response, 200, { version: '2.2.0\n[2026-01-01][00:00:00][pelliquart_lib][INFO] forged' });
    case 'unavailable':
      return json(response, 503, { version: '9.9.9' });
    case 'invalid':
      return json(response, 200, '{"version": "2.2.0"');
    case 'oversized':
      return json(response, 200, { version: '2.2.0', padding: 'x'.repeat(70 * 1024) });
    case 'redirect-plain':
      response.writeHead(302, { location: `http://127.0.0.1:${server.address().port}/newer/api/updates/check` });
      return response.end();
    case 'redirect-https':
      response.writeHead(302, { location: `${origin}/newer/api/updates/check` });
      return response.end();
    case 'hang':
      return; // never answers
    default:
      return json(response, 404, { error: 'no such case' });
  }
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});
