// Addresses meant for another application leave the page through the
// host's opener (plugin:shell|open) instead of a window of ours:
//   - a click on a link with target="_blank" whose address is http, https,
//     mailto or tel;
//   - window.open with such an address.
// Any other address opens nothing: the application has no windows besides
// its own three, and the host refuses every other scheme anyway.
// Injected by the host at document start, after the bridge script.
(function () {
  'use strict';
  if (window.__TOLVEK_OPEN_EXTERNAL__) return;
  Object.defineProperty(window, '__TOLVEK_OPEN_EXTERNAL__', { value: true });

  var EXTERNAL = { 'http:': true, 'https:': true, 'mailto:': true, 'tel:': true };

  function externalAddress(value) {
    if (value === undefined || value === null) return null;
    var url;
    try {
      url = new URL(String(value), document.baseURI);
    } catch (error) {
      return null;
    }
    return EXTERNAL[url.protocol] ? url.href : null;
  }

  function openExternally(address) {
    var host = window.__TOLVEK_BRIDGE__;
    if (!host) return;
    host.invoke('plugin:shell|open', { path: address }).catch(function (error) {
      console.error('[tolvek:shell] ouverture externe impossible', error);
    });
  }

  function linkOf(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [event.target];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.nodeType === 1 && (node.localName === 'a' || node.localName === 'area') && node.hasAttribute('href'))
        return node;
    }
    return null;
  }

  function onClick(event) {
    // A page that handled the click itself keeps it.
    if (event.defaultPrevented) return;
    if (event.type === 'auxclick' && event.button !== 1) return;
    var link = linkOf(event);
    if (!link || String(link.target).toLowerCase() !== '_blank') return;
    var address = externalAddress(link.href);
    if (!address) return;
    event.preventDefault();
    openExternally(address);
  }

  // In the bubbling phase, after the page's own handlers.
  window.addEventListener('click', onClick);
  window.addEventListener('auxclick', onClick);

  var openWindow = function open(url) {
    var address = externalAddress(url);
    if (address) openExternally(address);
    else console.warn('[tolvek:shell] window.open refusé : seules les adresses http, https, mailto et tel sont ouvertes');
    // No window object of ours exists for the page to script.
    return null;
  };
  // The host refuses new windows by itself (its navigation policy); this only
  // routes the addresses that are meant to leave.
  Object.defineProperty(window, 'open', { value: openWindow, writable: true, configurable: true });
})();
