// Debian's chromium as the suites start it: as root, and quiet on a machine
// whose network is closed (its background connections would be refused many
// at a time); headless unless it stands for the physician's own browser.
export const CHROMIUM = process.env.TOLVEK_CHROMIUM ?? "/usr/bin/chromium";

export const CHROMIUM_WINDOW_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export const CHROMIUM_FLAGS = ["--headless", ...CHROMIUM_WINDOW_FLAGS];
