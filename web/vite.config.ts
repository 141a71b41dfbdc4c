// Builds the three page documents and their modules into dist/, which the native build compiles into the executable.
// The maker's site is fixed here at build time; the native build passes the same value it compiles into the back end.
// The publisher comes from package.json, as the native build's does.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

const root = import.meta.dirname;
const packageJson = JSON.parse(readFileSync(resolve(root, 'package.json'), 'utf8'));
const makerSite: string = process.env.PELLIQUART_MAKER_SITE || packageJson.config.makerSite;
if (!/^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$/i.test(makerSite)) {
  throw new Error(`PELLIQUART_MAKER_SITE must be a bare host name, got "${makerSite}"`);
}

// The favicon is the logo itself, so there is one source for both.
function faviconFromLogo(): Plugin {
  return {
    name: 'pelliquart-favicon',
    generateBundle() {
      this.emitFile({
        type: 'asset',
        fileName: 'favicon.svg',
        source: readFileSync(resolve(root, 'src/assets/logo.svg')),
      });
    },
  };
}

// The `e2e` mode builds the pages for the end-to-end tests: the same pages plus probes that the delivered build
// must not carry (they are removed as dead code when the flag is false).
export default defineConfig(({ mode }) => ({
  define: {
    __PELLIQUART_MAKER_SITE__: JSON.stringify(makerSite),
    __PELLIQUART_PUBLISHER__: JSON.stringify(packageJson.config.publisher),
    __PELLIQUART_TEST_BUILD__: JSON.stringify(mode === 'e2e'),
  },
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  plugins: [faviconFromLogo()],
  build: {
    outDir: mode === 'e2e' ? 'dist-e2e' : 'dist',
    emptyOutDir: true,
    // Inline scripts would need digests of their own in the policy; WebKit preloads modules without help.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rolldownOptions: {
      input: {
        main: resolve(root, 'index.html'),
        splash: resolve(root, 'splash.html'),
        miniplayer: resolve(root, 'miniplayer.html'),
      },
      // Each window's web process holds what its page loads: a shared chunk holds only modules and styles that
      // more than one page imports, so the splash and the mini player do not parse the main page's libraries and
      // style sheets. The constants with the logo keep a chunk of their own.
      output: {
        codeSplitting: {
          groups: [{ name: 'constants', test: /src[\\/](constants\.ts|assets[\\/]logo\.svg)/ }],
        },
      },
    },
  },
  test: {
    // Component tests choose happy-dom with a `@vitest-environment` comment at their top.
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
  },
}));
