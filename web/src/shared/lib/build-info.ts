declare const __TOLVEK_VERSION__: string;
declare const __TOLVEK_REVISION__: string;
declare const __TOLVEK_BUILT_AT__: string;

// Fixed when the bundle is made (see vite.config.ts); tests run without the
// build's definitions and get neutral values.
export const APP_VERSION = typeof __TOLVEK_VERSION__ === "string" ? __TOLVEK_VERSION__ : "0.3.0";
export const BUILD_REVISION = typeof __TOLVEK_REVISION__ === "string" ? __TOLVEK_REVISION__ : "dev";
export const BUILT_AT = typeof __TOLVEK_BUILT_AT__ === "string" ? __TOLVEK_BUILT_AT__ : "";

/** "v0.3.0 · <revision> · <day/month time>", the line under the account menu. */
export const BUILD_LABEL = [`v${APP_VERSION}`, BUILD_REVISION, BUILT_AT].filter(Boolean).join(" · ");
