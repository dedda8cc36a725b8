// The page tests stand in for the native host with the web UI's own fake
// bridge, the one its unit tests use, bundled into a script that runs before
// the page's scripts. It answers the few commands the pages ask at start-up,
// null to every other, and is reachable as window.__TOLVEK_FAKE__ so that a
// test can read the calls and drive native events.
import { bundleWebModules } from "../../lib/web-bundle.mjs";

const ENTRY = `
import { installFakeBridge } from './web/src/shared/shell/__tests__/fake-bridge.ts';
window.__TOLVEK_FAKE__ = installFakeBridge({
  handlers: {
    get_app_info: () => 'Velkaro Tolvek v0.3.0',
    get_platform: () => 'linux',
  },
  fallback: () => null,
});
`;

let script = null;

/** The init script's source, bundled once per process. */
export function fakeBridgeScript() {
  script ??= bundleWebModules(ENTRY, { sourcefile: "fake-bridge-entry.ts" });
  return script;
}
