// When a page fetches React and its view: the desktop main window only once
// the frame that index.html draws has painted, so that the largest scripts of
// the start-up never hold that frame back (the host names the window, and
// index.html marks the frame with the root's class).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const loaded = vi.hoisted(() => ({ views: [] as string[], rendered: 0 }));

vi.mock(import("../render-view"), () => ({
  renderView: () => {
    loaded.rendered += 1;
  },
}));
vi.mock(import("../views/main-view"), () => ({
  startView: () => {
    loaded.views.push("main");
    return null;
  },
}));
vi.mock(import("../views/overlay-view"), () => ({
  startView: () => {
    loaded.views.push("overlay");
    return null;
  },
}));

type PaintCallback = (entries: { getEntriesByName(name: string): unknown[] }) => void;
let observers: PaintCallback[] = [];

class FakePaintObserver {
  constructor(private readonly callback: PaintCallback) {}
  observe() {
    observers.push(this.callback);
  }
  disconnect() {
    observers = observers.filter((callback) => callback !== this.callback);
  }
}

function paint(name: string) {
  for (const callback of [...observers]) callback({ getEntriesByName: (wanted) => (wanted === name ? [{ name }] : []) });
}

let container: HTMLElement;

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers();
  loaded.views = [];
  loaded.rendered = 0;
  observers = [];
  vi.stubGlobal("PerformanceObserver", FakePaintObserver);
  container = document.createElement("div");
  container.id = "root";
  document.body.appendChild(container);
});

afterEach(() => {
  container.remove();
  document.documentElement.classList.remove("tolvek-boot-frame");
  window.history.replaceState(null, "", "/");
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function settle() {
  // Module imports resolve over several turns of the microtask queue.
  for (let i = 0; i < 20; i++) await vi.advanceTimersByTimeAsync(0);
}

describe("the main window's scripts after its first frame", () => {
  it("waits for the frame's contentful paint, not for an earlier paint of the background", async () => {
    document.documentElement.classList.add("tolvek-boot-frame");
    const { startEntry } = await import("../entry");
    startEntry();
    await settle();
    paint("first-paint");
    await settle();
    expect(loaded).toEqual({ views: [], rendered: 0 });

    paint("first-contentful-paint");
    await settle();
    expect(loaded).toEqual({ views: ["main"], rendered: 1 });
  });

  it("goes on after a bounded wait when no frame is painted", async () => {
    document.documentElement.classList.add("tolvek-boot-frame");
    const { startEntry } = await import("../entry");
    startEntry();
    await vi.advanceTimersByTimeAsync(350);
    expect(loaded.rendered).toBe(0);
    await vi.advanceTimersByTimeAsync(100);
    await settle();
    expect(loaded).toEqual({ views: ["main"], rendered: 1 });
  });

  it.each([
    { name: "a floating window", search: "?view=overlay", view: "overlay" },
    { name: "the main page outside the desktop application", search: "", view: "main" },
  ])("$name does not wait", async ({ search, view }) => {
    window.history.replaceState(null, "", `/${search}`);
    const { startEntry } = await import("../entry");
    startEntry();
    await settle();
    expect(loaded).toEqual({ views: [view], rendered: 1 });
  });
});

describe("the page's style sheet, fetched without holding the first paint", () => {
  const SHEET = "/assets/index.css";
  let link: HTMLLinkElement;
  beforeEach(() => {
    window.history.replaceState(null, "", "/?view=overlay");
    link = document.createElement("link");
    link.rel = "stylesheet";
    link.media = "print";
    link.setAttribute("data-tolvek-styles", "");
    link.setAttribute("data-tolvek-href", SHEET);
    document.head.appendChild(link);
  });
  afterEach(() => link.remove());

  // A sheet still arriving holds the frame, whatever its medium: the main
  // window asks for it once the frame is on screen, a floating window at once.
  it("is asked for by the main window only once its frame has painted", async () => {
    window.history.replaceState(null, "", "/");
    document.documentElement.classList.add("tolvek-boot-frame");
    const { startEntry } = await import("../entry");
    startEntry();
    await settle();
    expect(link.getAttribute("href")).toBeNull();

    paint("first-contentful-paint");
    await settle();
    expect(link.getAttribute("href")).toBe(SHEET);
    expect(loaded.rendered).toBe(0);
    link.dispatchEvent(new Event("load"));
    await settle();
    expect(loaded).toEqual({ views: ["main"], rendered: 1 });
  });

  it.each([
    { name: "arrives", arrive: () => link.dispatchEvent(new Event("load")) },
    { name: "fails", arrive: () => link.dispatchEvent(new Event("error")) },
  ])("holds the view until it $name, then applies to every medium", async ({ arrive }) => {
    const { startEntry } = await import("../entry");
    startEntry();
    await settle();
    expect(loaded.rendered).toBe(0);
    expect(link.media).toBe("print");

    expect(link.getAttribute("href")).toBe(SHEET);

    arrive();
    await settle();
    expect(link.media).toBe("all");
    expect(loaded).toEqual({ views: ["overlay"], rendered: 1 });
  });

  it("applies at once when it arrived before the entry ran", async () => {
    Object.defineProperty(link, "sheet", { value: {}, configurable: true });
    const { startEntry } = await import("../entry");
    startEntry();
    await settle();
    expect(link.media).toBe("all");
    expect(loaded.rendered).toBe(1);
  });
});
