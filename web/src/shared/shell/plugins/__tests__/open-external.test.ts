// The page script the host injects for links and window.open, run here in
// a page with a fake bridge.

import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";

import { installFakeBridge, type FakeBridge } from "../../__tests__/fake-bridge";

// vitest runs from web/.
const script = readFileSync(resolve(process.cwd(), "../native/src/shell/scripts/open-external.js"), "utf8");

let fake: FakeBridge;
beforeAll(() => {
  new Function(script)();
});
beforeEach(() => {
  fake?.uninstall();
  fake = installFakeBridge({ handlers: { "plugin:shell|open": () => null } });
  document.body.innerHTML = "";
});

function opened(): unknown[] {
  return fake.calls.filter((c) => c.name === "plugin:shell|open").map((c) => (c.args as { path: string }).path);
}

function click(html: string): MouseEvent {
  document.body.innerHTML = html;
  const target = document.querySelector("[data-click]") ?? document.querySelector("a")!;
  const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 });
  target.dispatchEvent(event);
  return event;
}

describe("links and window.open", () => {
  it("sends _blank links with a web, mail or telephone address to the host instead of following them", () => {
    const cases = [
      ['<a href="https://velkaro.fr/aide" target="_blank">x</a>', "https://velkaro.fr/aide"],
      ['<a href="http://localhost:5173/" target="_BLANK">x</a>', "http://localhost:5173/"],
      ['<a href="mailto:support@velkaro.fr" target="_blank">x</a>', "mailto:support@velkaro.fr"],
      ['<a href="tel:+33123456789" target="_blank"><span data-click>x</span></a>', "tel:+33123456789"],
    ];
    for (const [html, address] of cases) {
      fake.calls.length = 0;
      const event = click(html);
      expect(event.defaultPrevented, html).toBe(true);
      expect(opened(), html).toEqual([address]);
    }
  });

  it("leaves alone other links, other schemes and clicks the page handled itself", () => {
    const cases = [
      '<a href="https://velkaro.fr/">same window</a>',
      '<a href="javascript:alert(1)" target="_blank">x</a>',
      '<a href="file:///etc/passwd" target="_blank">x</a>',
      '<a href="data:text/html,x" target="_blank">x</a>',
      '<a href="ms-settings:privacy-microphone" target="_blank">x</a>',
    ];
    for (const html of cases) {
      click(html);
      expect(opened(), html).toEqual([]);
    }
    document.body.innerHTML = '<a href="https://velkaro.fr/" target="_blank">x</a>';
    const link = document.querySelector("a")!;
    link.addEventListener("click", (e) => e.preventDefault());
    link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
    expect(opened()).toEqual([]);
  });

  it("window.open follows the same rule and never gives the page a window", () => {
    expect(window.open("https://velkaro.fr/telecharger", "_blank")).toBeNull();
    expect(window.open("mailto:support@velkaro.fr")).toBeNull();
    expect(window.open("javascript:alert(1)")).toBeNull();
    expect(window.open("file:///etc/passwd")).toBeNull();
    expect(window.open()).toBeNull();
    expect(opened()).toEqual(["https://velkaro.fr/telecharger", "mailto:support@velkaro.fr"]);
  });
});
