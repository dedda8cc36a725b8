window.__TOLVEK_BRIDGE__ = window.__TOLVEK_BRIDGE__ || {};
