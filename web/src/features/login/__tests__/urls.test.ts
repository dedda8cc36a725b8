import { describe, expect, it } from "vitest";
import { browserCallbackUrl, desktopAuthCallbackUrl, hubPageUrl, isListenerNonce, isLoopbackPort, loopbackAuthUrl } from "../urls";

const NONCE = "00112233445566778899aabbccddeeff";

describe("loopback login addresses", () => {
  it.each([
    [5169, false],
    [5170, true],
    [5175, true],
    [5179, true],
    [5180, false],
    [5170.5, false],
    [Number.NaN, false],
    ["5170", false],
    [null, false],
  ])("isLoopbackPort(%s) is %s", (value, expected) => {
    expect(isLoopbackPort(value)).toBe(expected);
  });

  it.each([
    [NONCE, true],
    [NONCE.toUpperCase(), true],
    [NONCE.slice(1), false],
    ["", false],
    [`${NONCE.slice(1)}g`, false],
    [`${NONCE}/x`, false],
    [5170, false],
  ])("isListenerNonce(%s) is %s", (value, expected) => {
    expect(isListenerNonce(value)).toBe(expected);
  });

  it.each<{ name: string; port: number; tokens: [string?, string?]; url: string }>([
    { name: "without tokens", port: 5171, tokens: [], url: `http://127.0.0.1:5171/hub-auth/${NONCE}` },
    { name: "with one token only", port: 5171, tokens: ["a", ""], url: `http://127.0.0.1:5171/hub-auth/${NONCE}` },
    { name: "with both tokens", port: 5179, tokens: ["h.p.s", "r"], url: `http://127.0.0.1:5179/hub-auth/${NONCE}/h.p.s/r` },
    // The listener turns "+" into a space: a literal one must travel encoded.
    {
      name: "encoding what the listener decodes",
      port: 5170,
      tokens: ["a/b+c", "r s%é"],
      url: `http://127.0.0.1:5170/hub-auth/${NONCE}/a%2Fb%2Bc/r%20s%25%C3%A9`,
    },
  ])("loopbackAuthUrl $name", ({ port, tokens, url }) => {
    expect(loopbackAuthUrl(port, NONCE, ...tokens)).toBe(url);
  });

  it.each([
    { origin: "https://app.velkaro.fr", url: `https://app.velkaro.fr/desktop-auth/5172/${NONCE}` },
    { origin: "https://app.velkaro.fr//", url: `https://app.velkaro.fr/desktop-auth/5172/${NONCE}` },
    { origin: "", url: `http://127.0.0.1:5172/hub-auth/${NONCE}` },
    { origin: null, url: `http://127.0.0.1:5172/hub-auth/${NONCE}` },
  ])("desktopAuthCallbackUrl with origin $origin", ({ origin, url }) => {
    expect(desktopAuthCallbackUrl({ port: 5172, nonce: NONCE }, origin)).toBe(url);
  });

  it("the hub pages carry the encoded callback and the scope", () => {
    expect(hubPageUrl("https://hub.velkaro.fr/", "register", "https://app.velkaro.fr/desktop-auth/5170/ab")).toBe(
      "https://hub.velkaro.fr/register?callback=https%3A%2F%2Fapp.velkaro.fr%2Fdesktop-auth%2F5170%2Fab&scope=tolvek",
    );
    expect(hubPageUrl("http://localhost:5173", "login", browserCallbackUrl("http://localhost:5174/"))).toBe(
      "http://localhost:5173/login?callback=http%3A%2F%2Flocalhost%3A5174%2Fhub-auth&scope=tolvek",
    );
  });
});
