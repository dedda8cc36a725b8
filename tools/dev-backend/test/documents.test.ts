import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import { bearer, useBackend } from "./helpers.ts";

const client = useBackend();

async function signedIn() {
  const user = await client.createUser();
  const { access_token } = await client.mintTokens({ userId: user.id });
  return bearer(access_token);
}

describe("documents", () => {
  beforeEach(async () => {
    await client.call("POST", "/__dev/reset");
  });

  it("creates, lists with type and search, reads, replaces and deletes one account's documents", async () => {
    const me = await signedIn();
    const created = await client.call("POST", "/api/v1/documents", {
      headers: me,
      body: { document_type: "tolvek", title: "  ", html_content: "<p>Angine rouge</p>" },
    });
    assert.equal(created.status, 201);
    assert.deepEqual(
      [created.body.title, created.body.text_content, created.body.status, created.body.document_type],
      ["Sans titre", "Angine rouge", "ready", "tolvek"],
    );
    await client.call("POST", "/api/v1/documents", {
      headers: me,
      body: { document_type: "tolvek", title: "Entorse", html_content: "<p></p>" },
    });
    await client.call("POST", "/api/v1/documents", { headers: me, body: { document_type: "autre", title: "Angine" } });

    const search = await client.call("GET", "/api/v1/documents?document_type=tolvek&search=ANGINE", { headers: me });
    assert.deepEqual(
      search.body.documents.map((d: any) => d.id),
      [created.body.id],
    );
    const all = await client.call("GET", "/api/v1/documents?document_type=tolvek", { headers: me });
    assert.equal(all.body.documents.length, 2);

    const id = encodeURIComponent(created.body.id);
    const replaced = await client.call("PUT", `/api/v1/documents/${id}`, {
      headers: me,
      body: { title: "Lettre", html_content: "<p></p>" },
    });
    assert.deepEqual([replaced.body.title, replaced.body.status], ["Lettre", "draft"]);
    assert.equal((await client.call("GET", `/api/v1/documents/${id}`, { headers: me })).body.title, "Lettre");

    const other = await signedIn();
    for (const [method, body] of [["GET"], ["PUT", { title: "x" }], ["DELETE"]] as const) {
      const answer = await client.call(method, `/api/v1/documents/${id}`, { headers: other, body });
      assert.deepEqual([answer.status, answer.body?.code], [404, "NOT_FOUND"], `${method} by another account`);
    }
    assert.equal((await client.call("DELETE", `/api/v1/documents/${id}`, { headers: me })).status, 204);
    assert.equal((await client.call("GET", `/api/v1/documents/${id}`, { headers: me })).status, 404);
  });

  it("takes an uploaded draft with its id and versions, and answers 409 when the id exists", async () => {
    const me = await signedIn();
    const upload = {
      id: "6f1c0d5e-local",
      document_type: "tolvek",
      title: "Brouillon",
      text_content: "Vu ce jour",
      html_content: "<p>Vu ce jour</p>",
      created_at: "2024-05-01T10:00:00.000Z",
      updated_at: "2024-05-02T10:00:00.000Z",
      status: "ready",
    };
    const first = await client.call("POST", "/api/v1/documents", { headers: me, body: upload });
    assert.equal(first.status, 201);
    assert.deepEqual([first.body.id, first.body.created_at, first.body.updated_at], [upload.id, upload.created_at, upload.updated_at]);
    const again = await client.call("POST", "/api/v1/documents", { headers: me, body: upload });
    assert.deepEqual([again.status, again.body.code], [409, "CONFLICT"]);
    const replaced = await client.call("PUT", `/api/v1/documents/${upload.id}`, { headers: me, body: upload });
    assert.equal(replaced.status, 200);
  });

  it("refuses callers without a valid token and ill-typed fields", async () => {
    assert.equal((await client.call("GET", "/api/v1/documents")).status, 401);
    const me = await signedIn();
    for (const body of [{ id: "" }, { id: "x".repeat(201) }, { title: 12 }]) {
      assert.equal((await client.call("POST", "/api/v1/documents", { headers: me, body })).status, 400, JSON.stringify(body).slice(0, 40));
    }
  });
});
