import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import { bearer, useBackend } from "./helpers.ts";

const client = useBackend();

async function account() {
  const user = await client.createUser();
  const { access_token } = await client.mintTokens({ userId: user.id });
  return { id: user.id as string, headers: bearer(access_token) };
}

describe("library", () => {
  beforeEach(async () => {
    await client.call("POST", "/__dev/reset");
  });

  it("keeps one account's templates: type filter, partial update with a fixed type, delete", async () => {
    const me = await account();
    const created = await client.call("POST", "/api/v1/private-templates", {
      headers: me.headers,
      body: { name: "Lettre / confrère", description: null, content: "<p>Cher</p>", document_type: "letter", ai_instructions: null },
    });
    assert.equal(created.status, 201);
    assert.deepEqual(
      [created.body.is_default, created.body.description, created.body.ai_instructions, created.body.document_type],
      [false, null, null, "letter"],
    );
    await client.call("POST", "/api/v1/private-templates", {
      headers: me.headers,
      body: { name: "Obs", content: "", document_type: "medical_observation" },
    });

    const letters = await client.call("GET", "/api/v1/private-templates?document_type=letter", { headers: me.headers });
    assert.deepEqual(
      letters.body.templates.map((t: any) => t.id),
      [created.body.id],
    );
    assert.equal((await client.call("GET", "/api/v1/private-templates", { headers: me.headers })).body.templates.length, 2);

    const path = `/api/v1/private-templates/${encodeURIComponent(created.body.id)}`;
    const changed = await client.call("PUT", path, {
      headers: me.headers,
      body: { description: "Pour un confrère", document_type: "certificate" },
    });
    assert.deepEqual(
      [changed.body.name, changed.body.description, changed.body.document_type],
      ["Lettre / confrère", "Pour un confrère", "letter"],
    );

    const other = await account();
    for (const [method, body] of [["GET"], ["PUT", { name: "x" }], ["DELETE"]] as const) {
      assert.equal((await client.call(method, path, { headers: other.headers, body })).status, 404, `${method} by another account`);
    }
    assert.deepEqual((await client.call("GET", "/api/v1/private-templates", { headers: other.headers })).body.templates, []);
    assert.equal((await client.call("DELETE", path, { headers: me.headers })).status, 204);
    assert.equal((await client.call("GET", path, { headers: me.headers })).status, 404);
  });

  it("keeps one account's text shortcuts and refuses a nameless one", async () => {
    const me = await account();
    assert.equal(
      (await client.call("POST", "/api/v1/ai-assistant/text-shortcuts", { headers: me.headers, body: { name: " ", content: "x" } })).status,
      400,
    );
    const created = await client.call("POST", "/api/v1/ai-assistant/text-shortcuts", {
      headers: me.headers,
      body: { name: "neuro ok", aliases: ["exam neuro"], content: "Pas de déficit." },
    });
    assert.equal(created.status, 201);
    const path = `/api/v1/ai-assistant/text-shortcuts/${encodeURIComponent(created.body.id)}`;
    const changed = await client.call("PUT", path, { headers: me.headers, body: { aliases: [] } });
    assert.deepEqual([changed.body.name, changed.body.aliases, changed.body.content], ["neuro ok", [], "Pas de déficit."]);
    const other = await account();
    assert.deepEqual((await client.call("GET", "/api/v1/ai-assistant/text-shortcuts", { headers: other.headers })).body, {
      text_shortcuts: [],
    });
    assert.equal((await client.call("DELETE", path, { headers: other.headers })).status, 404);
    assert.equal((await client.call("DELETE", path, { headers: me.headers })).status, 204);
    assert.deepEqual((await client.call("GET", "/api/v1/ai-assistant/text-shortcuts", { headers: me.headers })).body, {
      text_shortcuts: [],
    });
  });

  it("seeds an account's templates, the default one included", async () => {
    const me = await account();
    const seeded = await client.call("POST", "/__dev/templates", {
      body: { user_id: me.id, templates: [{ name: "Standard", content: "<p>Motif :</p>", is_default: true }] },
    });
    assert.equal(seeded.status, 201);
    const list = await client.call("GET", "/api/v1/private-templates", { headers: me.headers });
    assert.deepEqual(
      list.body.templates.map((t: any) => [t.name, t.is_default, t.document_type]),
      [["Standard", true, "medical_observation"]],
    );
  });
});
