import { afterEach, describe, expect, it } from "vitest";

import { installFakeBridge, type FakeBridge } from "../../__tests__/fake-bridge";
import { open } from "../opener";
import { relaunch } from "../process";

let fake: FakeBridge | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
});

describe("opener and process", () => {
  it("hands the address to the host as it is and passes its refusal on", async () => {
    fake = installFakeBridge({
      handlers: {
        "plugin:shell|open": (args) => {
          const { path } = args as { path: string };
          if (!/^(https?|mailto|tel):/i.test(path))
            throw new Error("Ouverture refusée : le schéma « file » n'est pas autorisé (seuls http, https, mailto et tel le sont)");
          return null;
        },
      },
    });
    await open("https://hub.velkaro.fr/login?callback=x%26y");
    expect(fake.calls).toEqual([{ name: "plugin:shell|open", args: { path: "https://hub.velkaro.fr/login?callback=x%26y" } }]);
    await expect(open("file:///etc/passwd")).rejects.toMatch(/^Ouverture refusée/);
  });

  it("asks the host to restart, and nothing else", async () => {
    fake = installFakeBridge({ handlers: { "plugin:process|restart": () => null } });
    await relaunch();
    expect(fake.calls).toEqual([{ name: "plugin:process|restart", args: {} }]);
  });
});
