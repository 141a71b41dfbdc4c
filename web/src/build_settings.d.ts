// Values that the build fixes in the pages (see vite.config.ts).
declare const __PELLIQUART_MAKER_SITE__: string;
