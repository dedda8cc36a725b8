// The page's end of the host bridge: window.__TOLVEK_BRIDGE__.
//   invoke(name, args) -> Promise: settles once, with the command's JSON
//     value or rejected with its error text. args is an object, or an
//     ArrayBuffer / typed array for a raw byte body.
//   listen(event, handler) -> unlisten(): handler receives
//     {event, id, payload} for every event the host delivers to this page.
//   label: the label of this page's window.
// Injected by the host at document start, before the page's own scripts.
(function () {
  'use strict';
  if (window.__TOLVEK_BRIDGE__) return;

  var port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tolvek;
  var meta = window.__TOLVEK_WINDOW__ || {};
  // The host gave this frame, and no other, the key its messages carry; it
  // stays in this closure, out of reach of frames inside the page.
  var key = window.__TOLVEK_BRIDGE_KEY__;
  delete window.__TOLVEK_BRIDGE_KEY__;
  // Taken before the page's scripts run, which cannot wrap them to read it.
  var post = port && port.postMessage.bind(port);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var listeners = new Map();
  var nextId = 1;

  function bytesOf(value) {
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (ArrayBuffer.isView(value)) return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
    return null;
  }

  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function invoke(name, args) {
    if (typeof name !== 'string') return Promise.reject('le nom de commande doit être un texte');
    if (!port) return Promise.reject('pont de l\'application indisponible');
    var message;
    try {
      var bytes = bytesOf(args);
      message = bytes
        ? { key: key, name: name, bytes: bytes }
        : { key: key, name: name, args: args === undefined ? {} : args };
      // JSON text crosses the bridge, both ways: the order of an object's
      // keys survives it, and functions or cycles fail here, in the page.
      message = stringify(message);
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    return post(message).then(function (text) {
      var reply = typeof text === 'string' ? parse(text) : null;
      if (reply && reply.ok === true) return reply.value === undefined ? null : reply.value;
      throw reply && typeof reply.error === 'string' ? reply.error : 'réponse invalide du pont';
    }, function (error) {
      throw errorText(error);
    });
  }

  function listen(event, handler) {
    if (typeof event !== 'string' || typeof handler !== 'function') throw new TypeError('listen(event, handler)');
    var id = nextId++;
    var forEvent = listeners.get(event);
    if (!forEvent) {
      forEvent = new Map();
      listeners.set(event, forEvent);
    }
    forEvent.set(id, handler);
    return function unlisten() {
      var current = listeners.get(event);
      if (!current) return;
      current.delete(id);
      if (current.size === 0) listeners.delete(event);
    };
  }

  // Called by the host with each event for this page, in emission order.
  function deliver(event, payload) {
    var forEvent = listeners.get(event);
    if (!forEvent) return;
    Array.from(forEvent).forEach(function (entry) {
      try {
        entry[1]({ event: event, id: entry[0], payload: payload });
      } catch (error) {
        console.error('[tolvek:bridge] écouteur de ' + event + ' en échec', error);
      }
    });
  }

  Object.defineProperty(window, '__TOLVEK_BRIDGE__', {
    value: Object.freeze({ invoke: invoke, listen: listen, label: meta.label || null, __deliver: deliver }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
