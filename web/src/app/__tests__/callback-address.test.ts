import { afterEach, describe, expect, it } from "vitest";
import { desktopCallbackTaken, hubCallbackTaken, takeTokensFromAddress } from "../callback-address";

afterEach(() => window.history.replaceState(null, "", "/"));

describe("a callback address with tokens", () => {
  const NONCE = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  it.each([
    {
      name: "of the browser",
      address: "/hub-auth/acc.ess/re%2Bfresh",
      left: "/hub-auth",
      taken: () => hubCallbackTaken(),
      expected: { accessToken: "acc.ess", refreshToken: "re+fresh" },
    },
    {
      name: "of the desktop bridge",
      address: `/desktop-auth/5172/${NONCE}/acc.ess/re%2Bfresh`,
      left: "/desktop-auth",
      taken: () => desktopCallbackTaken(),
      expected: { port: "5172", nonce: NONCE, accessToken: "acc.ess", refreshToken: "re+fresh" },
    },
  ])("$name is replaced in the history by one without them, which the page gets instead", ({ address, left, taken, expected }) => {
    window.history.pushState(null, "", address);
    const entries = window.history.length;
    takeTokensFromAddress();
    expect(window.location.pathname).toBe(left);
    expect(window.location.href).not.toMatch(/acc\.ess|fresh/);
    expect(window.history.length).toBe(entries);
    expect(taken()).toEqual(expected);
  });

  it("any other address is left as it is", () => {
    window.history.pushState(null, "", "/documents/acc?view=main");
    takeTokensFromAddress();
    expect(window.location.pathname + window.location.search).toBe("/documents/acc?view=main");
  });
});
