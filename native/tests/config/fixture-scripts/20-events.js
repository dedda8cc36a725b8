window.__TOLVEK_EVENTS__ = [];
