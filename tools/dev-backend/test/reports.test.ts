import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import { bearer, useBackend } from "./helpers.ts";

const client = useBackend();

const REPORT = {
  report_type: "bug",
  title: "La dictée s’arrête",
  context: "La dictée s’arrête au bout d’une minute.",
  occurred_at: "2026-03-01T10:00:00.000Z",
  environment: "PROD",
  application: "tolvek",
  interface: "desktop",
};

describe("feedback reports", () => {
  beforeEach(async () => {
    await client.call("POST", "/__dev/reset");
  });

  it("keeps a signed-in and an anonymous caller's reports, listed in order of arrival", async () => {
    const user = await client.createUser();
    const { access_token } = await client.mintTokens({ userId: user.id });
    const signedIn = await client.call("POST", "/api/v1/webhook/reports", {
      headers: bearer(access_token),
      body: { ...REPORT, professional_id: "pro-1", email: "a@b.fr" },
    });
    assert.equal(signedIn.status, 201);
    const anonId = (await client.call("POST", "/auth/sessions/anonymous", { body: {} })).body.anon_id;
    const { title: _title, ...untitled } = REPORT;
    const anonymous = await client.call("POST", "/api/v1/webhook/reports", {
      headers: { "x-anonymous-session-id": anonId },
      body: { ...untitled, report_type: "question", interface: "web" },
    });
    assert.equal(anonymous.status, 201);

    const { reports } = (await client.call("GET", "/__dev/reports")).body;
    assert.deepEqual(
      reports.map((r: any) => [r.caller, r.report_type, r.title, r.email, r.professional_id]),
      [
        [`user:${user.id}`, "bug", REPORT.title, "a@b.fr", "pro-1"],
        [`anon:${anonId}`, "question", null, null, null],
      ],
    );
  });

  it("refuses an unknown caller and a report with a missing or invalid field", async () => {
    assert.equal((await client.call("POST", "/api/v1/webhook/reports", { body: REPORT })).status, 401);
    const user = await client.createUser();
    const headers = bearer((await client.mintTokens({ userId: user.id })).access_token);
    const cases: [string, Record<string, unknown>][] = [
      ["no type", { report_type: undefined }],
      ["unknown type", { report_type: "plainte" }],
      ["blank context", { context: "  " }],
      ["bad time", { occurred_at: "hier" }],
      ["unknown interface", { interface: "tablette" }],
      ["title over 80", { title: "x".repeat(81) }],
      ["context not text", { context: 12 }],
    ];
    for (const [name, change] of cases) {
      const answer = await client.call("POST", "/api/v1/webhook/reports", { headers, body: { ...REPORT, ...change } });
      assert.equal(answer.status, 400, name);
    }
    assert.deepEqual((await client.call("GET", "/__dev/reports")).body.reports, []);
  });
});
