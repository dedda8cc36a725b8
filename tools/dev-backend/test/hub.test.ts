import assert from "node:assert/strict";
import { mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { acceptedCallback, startHubServer, type HubServer } from "../src/hub.ts";
import { bearer, claimsOf, useBackend } from "./helpers.ts";

const NONCE = "00112233445566778899aabbccddeeff";
const WEB = "http://localhost:5174";

describe("hub callbacks", () => {
  const origins = new Set([WEB]);
  const cases: Array<[string, boolean]> = [
    [`${WEB}/hub-auth`, true],
    [`${WEB}/desktop-auth/5170/${NONCE}`, true],
    [`http://127.0.0.1:5179/hub-auth/${NONCE}`, true],
    // Tokens would go to a site that is not the application.
    ["https://ailleurs.example/hub-auth", false],
    [`${WEB}.ailleurs.example/hub-auth`, false],
    [`http://127.0.0.1:8080/hub-auth/${NONCE}`, false],
    [`http://localhost:5170/hub-auth/${NONCE}`, false],
    [`${WEB}/desktop-auth/5180/${NONCE}`, false],
    [`${WEB}/desktop-auth/5170`, false],
    [`${WEB}/settings`, false],
    [`${WEB}/hub-auth?next=x`, false],
    ["javascript:alert(1)", false],
    ["", false],
  ];
  for (const [callback, accepted] of cases) {
    it(`${accepted ? "accepts" : "refuses"} ${callback || "(empty)"}`, () => {
      assert.equal(acceptedCallback(callback, origins) !== null, accepted);
    });
  }
});

describe("hub sign-in and web application", () => {
  const client = useBackend();
  let hub: HubServer;
  let dist: string;

  before(async () => {
    dist = await mkdtemp(join(tmpdir(), "tolvek-dist-"));
    await mkdir(join(dist, "assets"));
    await writeFile(join(dist, "index.html"), "<!doctype html><title>app</title>");
    await writeFile(join(dist, "assets", "main.js"), "console.log(1)");
    hub = await startHubServer({ port: 0, hub: { context: client.backend().context, webAppOrigins: [WEB] }, webDist: dist });
  });
  after(async () => {
    await hub.close();
    await rm(dist, { recursive: true, force: true });
  });

  const submit = (mode: string, fields: Record<string, string>) =>
    fetch(`${hub.url}/${mode}`, {
      method: "POST",
      headers: { "content-type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams(fields).toString(),
      redirect: "manual",
    });

  it("shows the form for an accepted callback and refuses any other", async () => {
    const callback = `${WEB}/desktop-auth/5171/${NONCE}`;
    const form = await fetch(`${hub.url}/login?callback=${encodeURIComponent(callback)}&scope=tolvek`);
    assert.equal(form.status, 200);
    const html = await form.text();
    assert.match(html, /<form method="post" action="\/login"/);
    assert.ok(html.includes(`value="${callback}"`));
    const refused = await fetch(`${hub.url}/register?callback=${encodeURIComponent("https://ailleurs.example/hub-auth")}`);
    assert.equal(refused.status, 400);
  });

  it("signs in and sends the browser to the callback with two working tokens", async () => {
    const callback = `${WEB}/desktop-auth/5171/${NONCE}`;
    const answer = await submit("login", { email: "Dr.Hub@exemple.fr", callback, scope: "tolvek" });
    assert.equal(answer.status, 303);
    assert.equal(answer.headers.get("referrer-policy"), "no-referrer");
    const location = answer.headers.get("location")!;
    assert.ok(location.startsWith(`${callback}/`));
    const [access, refresh] = location
      .slice(callback.length + 1)
      .split("/")
      .map(decodeURIComponent);
    assert.equal(claimsOf(access!).email, "dr.hub@exemple.fr");
    assert.equal(claimsOf(access!).scope, "tolvek");
    const me = await client.call("GET", "/auth/me", { headers: bearer(access!) });
    assert.equal(me.status, 200);
    const refreshed = await client.call("POST", "/auth/refresh-token", { body: { refresh_token: refresh } });
    assert.equal(refreshed.status, 200);
  });

  it("registers a new account once; signing in again reuses it", async () => {
    const callback = `${WEB}/hub-auth`;
    const fields = { email: "nouveau@exemple.fr", firstName: "Léa", lastName: "Roux", callback };
    const first = await submit("register", fields);
    assert.equal(first.status, 303);
    assert.equal(claimsOf(decodeURIComponent(first.headers.get("location")!.split("/")[4]!)).name, "Léa Roux");
    assert.equal((await submit("register", fields)).status, 409);
    const again = await submit("login", { email: "nouveau@exemple.fr", callback });
    const uid = (location: string) => claimsOf(decodeURIComponent(location.split("/")[4]!)).uid;
    assert.equal(uid(again.headers.get("location")!), uid(first.headers.get("location")!));
  });

  it("gives no tokens to a callback it does not know", async () => {
    const answer = await submit("login", { email: "x@exemple.fr", callback: "https://ailleurs.example/hub-auth" });
    assert.equal(answer.status, 400);
    assert.equal(answer.headers.get("location"), null);
  });

  it("serves the files of the build and index.html for the application's routes", async () => {
    const cases: Array<[string, string, string]> = [
      ["/assets/main.js", "console.log(1)", "text/javascript; charset=utf-8"],
      [`/desktop-auth/5170/${NONCE}/a/r`, "<!doctype html><title>app</title>", "text/html; charset=utf-8"],
      ["/hub-auth/a/r", "<!doctype html><title>app</title>", "text/html; charset=utf-8"],
      // Nothing outside the build is reachable.
      ["/..%2Fpackage.json", "<!doctype html><title>app</title>", "text/html; charset=utf-8"],
      ["/assets/../../etc/passwd", "<!doctype html><title>app</title>", "text/html; charset=utf-8"],
    ];
    for (const [path, body, type] of cases) {
      const answer = await fetch(`${hub.url}${path}`);
      assert.equal(answer.status, 200, path);
      assert.equal(await answer.text(), body, path);
      assert.equal(answer.headers.get("content-type"), type, path);
      assert.equal(answer.headers.get("referrer-policy"), "no-referrer", path);
    }
  });
});
