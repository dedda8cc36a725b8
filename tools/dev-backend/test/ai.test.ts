import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { LOCAL_SERVER_HEADING, OBSERVATION_HEADING, parseInstruction } from "../src/routes/ai.ts";
import { titleFromMessage } from "../src/routes/chat.ts";
import { bearer, useBackend } from "./helpers.ts";

const RESTRUCTURE = "/api/v1/ai-assistant/tolvek/restructure";
const EDITS = "/api/v1/ai-assistant/tolvek/edits";

describe("AI assistant", () => {
  const client = useBackend();
  const anonymous = async () => ({
    "x-anonymous-session-id": (await client.call("POST", "/auth/sessions/anonymous", { body: {} })).body.anon_id,
  });

  it("restructures a dictation into labelled sections from the local server", async () => {
    const headers = await anonymous();
    const answer = await client.call("POST", RESTRUCTURE, {
      headers,
      body: { transcript: "douleur thoracique depuis hier. pas de fièvre", dictation_record_id: "rec-1" },
    });
    assert.equal(answer.status, 200);
    assert.equal(answer.body.text, `${LOCAL_SERVER_HEADING}\nMotif : Douleur thoracique depuis hier.\nDétails : Pas de fièvre.`);

    // An observation prompt is answered from its transcription part only.
    const prompt = "À partir de la transcription suivante…\nModèle à suivre : Cardio.\n\nTRANSCRIPTION :\nle patient tousse.";
    const observation = await client.call("POST", RESTRUCTURE, { headers, body: { transcript: prompt } });
    assert.equal(observation.body.text, `${LOCAL_SERVER_HEADING}\nMotif : Le patient tousse.`);
  });

  it("rewrites a document and proposes anchored edits for simple instructions", async () => {
    const headers = await anonymous();
    const document = "Tension 12/8. Poids 70 kg.";
    const cases: Array<[string, string]> = [
      ["remplace « 70 kg » par 72 kg", "Tension 12/8. Poids 72 kg."],
      ["Supprime « Tension 12/8. »", " Poids 70 kg."],
      ["reformule la conclusion", document],
      ["remplace 80 kg par 82 kg", document],
    ];
    for (const [instruction, expected] of cases) {
      const answer = await client.call("POST", RESTRUCTURE, { headers, body: { transcript: instruction, document } });
      assert.equal(answer.body.text, expected, instruction);
    }

    const edits = await client.call("POST", EDITS, { headers, body: { window: document, instruction: "remplace poids par Masse" } });
    assert.deepEqual(edits.body.edits, [{ anchor_before: "Tension 12/8. ", old_text: "Poids", new_text: "Masse" }]);
    const none = await client.call("POST", EDITS, { headers, body: { window: document, instruction: "ajoute une conclusion" } });
    assert.deepEqual(none.body.edits, []);
  });

  it("drafts an observation with its template, refines it, and answers nothing for an instruction it does not know", async () => {
    const headers = await anonymous();
    const prompt = (template: string) =>
      [
        "À partir de la transcription suivante d’une CONSULTATION (dialogue médecin-patient), rédige une OBSERVATION MÉDICALE structurée.",
        ...(template ? [`Modèle à suivre : ${template}.`] : []),
        "",
        "TRANSCRIPTION :",
        "le patient tousse depuis hier. pas de fièvre",
      ].join("\n");
    const cases: Array<[string, string]> = [
      ["Pédiatrie", `${OBSERVATION_HEADING}\nModèle : Pédiatrie\nMotif : Le patient tousse depuis hier.\nDétails : Pas de fièvre.`],
      ["", `${OBSERVATION_HEADING}\nMotif : Le patient tousse depuis hier.\nDétails : Pas de fièvre.`],
    ];
    for (const [template, expected] of cases) {
      const answer = await client.call("POST", RESTRUCTURE, { headers, body: { transcript: prompt(template) } });
      assert.equal(answer.body.text, expected, template);
    }

    const observation = cases[0]![1];
    const refine = async (instruction: string) =>
      (await client.call("POST", RESTRUCTURE, { headers, body: { document: observation, transcript: instruction } })).body.text;
    assert.equal(await refine("remplace hier par avant-hier"), observation.replace("hier", "avant-hier"));
    assert.equal(await refine("ajoute une conclusion"), "");
  });

  it("slows the next answers a test asks for", async () => {
    const headers = await anonymous();
    await client.call("POST", "/__dev/ai/delay", { body: { delayMs: 300, count: 1 } });
    let slowDone = false;
    const slow = client.call("POST", RESTRUCTURE, { headers, body: { transcript: "toux" } }).then(() => (slowDone = true));
    // Only the first answer waits: the next one overtakes it.
    await client.call("POST", RESTRUCTURE, { headers, body: { transcript: "fièvre" } });
    assert.equal(slowDone, false);
    await slow;
  });

  it("refuses through the guard every request that carries a marked text", async () => {
    const headers = await anonymous();
    await client.call("POST", "/__dev/ai/guard", { body: { text: "dose létale", reason: "unsafe_dose", reference: "g-42" } });
    for (const [path, body] of [
      [RESTRUCTURE, { transcript: "prescrire une dose létale" }],
      [EDITS, { window: "Texte", instruction: "remplace Texte par dose létale" }],
    ] as const) {
      const answer = await client.call("POST", path, { headers, body });
      assert.equal(answer.status, 422, path);
      assert.equal(answer.body.code, "TOLVEK_OUTPUT_REJECTED");
      assert.deepEqual(answer.body.details, { reason: "unsafe_dose", reference: "g-42" });
    }
    await client.call("DELETE", "/__dev/ai/guard");
    assert.equal((await client.call("POST", RESTRUCTURE, { headers, body: { transcript: "dose létale" } })).status, 200);
  });

  it("reads replacement and deletion instructions, quotes removed", () => {
    const cases: Array<[string, ReturnType<typeof parseInstruction>]> = [
      ["remplace « l’abdomen » par “le ventre”.", { oldText: "l’abdomen", newText: "le ventre" }],
      ["Remplacer 12 par 14", { oldText: "12", newText: "14" }],
      ["efface 'souple'", { oldText: "souple", newText: "" }],
      ["ajoute une ligne", null],
    ];
    for (const [instruction, expected] of cases) assert.deepEqual(parseInstruction(instruction), expected, instruction);
  });
});

describe("chat titles", () => {
  const client = useBackend();

  it("opens a chat, takes the document's text and titles it from its first words", async () => {
    const headers = bearer((await client.mintTokens({ userId: (await client.createUser()).id })).access_token);
    const chat = await client.call("POST", "/api/v1/chat", { headers, body: { title: null } });
    assert.equal(chat.status, 201);
    const id = chat.body.data.id as string;
    await client.call("POST", `/api/v1/chat/${encodeURIComponent(id)}/messages`, {
      headers,
      body: { content: "bilan de suivi du diabète de type deux chez Mme D. Glycémie stable.", attachment_ids: [] },
    });
    const title = await client.call("POST", `/api/v1/chat/${encodeURIComponent(id)}/generate-title`, { headers });
    assert.deepEqual(title.body, { title: "Bilan de suivi du diabète de" });

    // Another account cannot reach this chat.
    const stranger = bearer((await client.mintTokens({ userId: (await client.createUser()).id })).access_token);
    assert.equal((await client.call("POST", `/api/v1/chat/${id}/generate-title`, { headers: stranger })).status, 404);
  });

  it("makes titles of the first sentence's first words", () => {
    const cases: Array<[string, string]> = [
      ["  toux   sèche. Fièvre.", "Toux sèche"],
      ["Compte rendu opératoire de la hanche droite du patient", "Compte rendu opératoire de la hanche"],
      ["", ""],
    ];
    for (const [content, expected] of cases) assert.equal(titleFromMessage(content), expected, content);
  });
});

describe("data events", () => {
  const client = useBackend();

  it("keeps the events that a signed-in device posts, and refuses unknown types and anonymous callers", async () => {
    const user = await client.createUser();
    const headers = bearer((await client.mintTokens({ userId: user.id })).access_token);
    const event = { type: "activity.created", activity: { id: "act-1", status: "recording" } };
    assert.equal((await client.call("POST", "/api/v1/voice-recognition/tolvek-events", { headers, body: event })).status, 202);
    assert.equal(
      (await client.call("POST", "/api/v1/voice-recognition/tolvek-events", { headers, body: { type: "peer_event" } })).status,
      400,
    );
    const anon = (await client.call("POST", "/auth/sessions/anonymous", { body: {} })).body.anon_id;
    assert.equal(
      (await client.call("POST", "/api/v1/voice-recognition/tolvek-events", { headers: { "x-anonymous-session-id": anon }, body: event }))
        .status,
      401,
    );
    assert.deepEqual((await client.call("GET", "/__dev/data-events")).body, [{ userId: user.id, event }]);
  });
});
