// The main page's JavaScript as the window loads it: the page's module script and every module it preloads,
// raw, after gzip and after Brotli (the form the executable embeds). Prints figures; passes or fails nothing.
// Usage: node main_script_size.mjs <built pages folder>
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const [dist] = process.argv.slice(2);
if (!dist) {
  console.error('usage: main_script_size.mjs <built pages folder>');
  process.exit(2);
}

const html = readFileSync(join(dist, 'index.html'), 'utf8');
const scripts = [
  ...html.matchAll(/<script[^>]*\bsrc="([^"]+\.js)"/g),
  ...html.matchAll(/<link[^>]*rel="modulepreload"[^>]*href="([^"]+\.js)"/g),
].map((match) => match[1]);

const kb = (bytes) => (bytes / 1024).toFixed(1);
let raw = 0;
let gzip = 0;
let brotli = 0;
for (const script of [...new Set(scripts)]) {
  const bytes = readFileSync(join(dist, script));
  const sizes = {
    raw: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
  raw += sizes.raw;
  gzip += sizes.gzip;
  brotli += sizes.brotli;
  console.log(`  ${script}: ${kb(sizes.raw)} KB, gzip ${kb(sizes.gzip)} KB, brotli ${kb(sizes.brotli)} KB`);
}
console.log(
  `main page script: ${kb(raw)} KB raw, ${kb(gzip)} KB gzip, ${kb(brotli)} KB brotli (goal <= 150 KB compressed)`,
);
