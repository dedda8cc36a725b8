// Tells the host that the main page has painted its first frame: the three
// windows share one web process, and the host loads the floating windows'
// pages only then (or after a bounded delay), so that they never hold that
// frame up. Injected by the host at document start into every page; only the
// main window has the handler, the others return at once.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers['tolvek-first-paint'];
  if (!handler || typeof PerformanceObserver !== 'function') return;
  try {
    // The frame is text: its paint is the first contentful one (an engine
    // may report an earlier paint of the background alone).
    var observer = new PerformanceObserver(function (entries) {
      if (entries.getEntriesByName('first-contentful-paint').length === 0) return;
      observer.disconnect();
      handler.postMessage('');
    });
    observer.observe({ type: 'paint', buffered: true });
  } catch (error) {
    // An engine without paint entries: the host's delay applies.
  }
})();
