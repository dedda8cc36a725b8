import { describe, expect, it } from "vitest";
import { computeWindowPosition, confirmContainerSize } from "../placement";

const OVERLAY = { width: 260, height: 64 };

describe("computeWindowPosition", () => {
  it.each([
    // position, 1920 × 1080, 1365 × 767 (centres rounded half up)
    ["top-left", [24, 24], [24, 24]],
    ["top-center", [830, 24], [553, 24]],
    ["top-right", [1636, 24], [1081, 24]],
    ["center-left", [24, 508], [24, 352]],
    ["center-right", [1636, 508], [1081, 352]],
    ["bottom-left", [24, 992], [24, 679]],
    ["bottom-center", [830, 992], [553, 679]],
    ["bottom-right", [1636, 992], [1081, 679]],
  ])("%s", (position, large, small) => {
    expect(computeWindowPosition(position, { width: 1920, height: 1080 })).toEqual({ x: large[0], y: large[1] });
    expect(computeWindowPosition(position, { width: 1365, height: 767 }, OVERLAY)).toEqual({ x: small[0], y: small[1] });
  });

  it.each([
    ["reserved bottom edge", "bottom-center", { top: 0, right: 0, bottom: 40, left: 0 }, { x: 830, y: 1080 - 40 - 24 - 64 }],
    ["reserved left edge moves the left card and the centre", "center-left", { top: 0, right: 0, bottom: 0, left: 60 }, { x: 84, y: 508 }],
    ["reserved left edge, centred", "top-center", { top: 30, right: 0, bottom: 0, left: 60 }, { x: 860, y: 54 }],
    ["reserved right edge", "bottom-right", { top: 0, right: 48, bottom: 0, left: 0 }, { x: 1588, y: 992 }],
  ])("keeps clear of insets: %s", (_name, position, insets, expected) => {
    expect(computeWindowPosition(position, { width: 1920, height: 1080 }, OVERLAY, 24, insets)).toEqual(expected);
  });

  it("lands on the measured monitor, not the desktop's first one", () => {
    const second = { x: 1920, y: 120, width: 1366, height: 768 };
    expect(computeWindowPosition("bottom-center", second)).toEqual({ x: 1920 + 553, y: 120 + 680 });
    expect(computeWindowPosition("top-left", second, OVERLAY, 24, { top: 30, right: 0, bottom: 0, left: 0 })).toEqual({ x: 1944, y: 174 });
  });

  it("pins a window wider or taller than the screen to the corner, and reads unknown words as centre", () => {
    for (const position of ["top-left", "bottom-center", "center-right"]) {
      expect(computeWindowPosition(position, { width: 200, height: 50 }).x).toBe(0);
      expect(computeWindowPosition(position, { width: 200, height: 50 }).y).toBe(0);
    }
    expect(computeWindowPosition("middle-nowhere", { width: 1920, height: 1080 })).toEqual({ x: 830, y: 508 });
    expect(computeWindowPosition("top", { width: 1920, height: 1080 })).toEqual({ x: 830, y: 24 });
  });
});

describe("confirmContainerSize", () => {
  it.each([
    [1920, 1080, 640, 810],
    [1536, 864, 640, 648],
    [800, 600, 640, 450],
    [500, 300, 452, 225],
    [300, 100, 260, 64],
  ])("%i × %i gives %i × %i", (width, height, wantedWidth, wantedHeight) => {
    expect(confirmContainerSize({ width, height })).toEqual({ width: wantedWidth, height: wantedHeight });
  });
});
