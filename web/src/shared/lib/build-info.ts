import { version } from "../../../package.json";

declare const __TOLVEK_REVISION__: string;
declare const __TOLVEK_BUILT_AT__: string;

// The package's version, which the native build checks against its own.
export const APP_VERSION: string = version;
// Fixed when the bundle is made (see vite.config.ts); tests run without the
// build's definitions and get neutral values.
export const BUILD_REVISION = typeof __TOLVEK_REVISION__ === "string" ? __TOLVEK_REVISION__ : "dev";
export const BUILT_AT = typeof __TOLVEK_BUILT_AT__ === "string" ? __TOLVEK_BUILT_AT__ : "";

/** "v0.3.0 · <revision> · <day/month time>", the line under the account menu. */
export const BUILD_LABEL = [`v${APP_VERSION}`, BUILD_REVISION, BUILT_AT].filter(Boolean).join(" · ");
