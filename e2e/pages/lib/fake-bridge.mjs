// A stand-in for the native host's bridge global, installed before the page's
// scripts run. It answers the few commands the pages ask at start-up and
// records every call and listener so that a test can drive native events.
export function installFakeBridge() {
  const answers = {
    get_app_info: 'Velkaro Tolvek v0.3.0',
    get_platform: 'linux',
    auth_tokens_load: null,
    auth_tokens_store: null,
    auth_tokens_clear: null,
  };
  const listeners = new Map();
  let nextId = 1;
  const calls = [];
  window.__TOLVEK_FAKE__ = {
    calls,
    emit(event, payload) {
      for (const handler of listeners.get(event)?.values() ?? []) handler({ event, payload, id: 0 });
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
  };
  window.__TOLVEK_BRIDGE__ = {
    invoke(name, args) {
      calls.push({ name, args: args ?? null });
      if (name in answers) return Promise.resolve(answers[name]);
      return Promise.resolve(null);
    },
    listen(event, handler) {
      const id = nextId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
      return () => listeners.get(event)?.delete(id);
    },
  };
}
