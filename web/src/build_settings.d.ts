// Values that the build fixes in the pages (see vite.config.ts).
declare const __PELLIQUART_MAKER_SITE__: string;
declare const __PELLIQUART_PUBLISHER__: string;
// True only in the end-to-end tests' build of the pages.
declare const __PELLIQUART_TEST_BUILD__: boolean;
