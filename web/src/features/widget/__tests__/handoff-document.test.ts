import { beforeEach, describe, expect, it } from "vitest";
import type { DocumentRecord } from "@/features/documents";
import { ApiError } from "@/shared/session";
import {
  HANDOFF_DOCUMENT_KEY,
  forgetHandOffDocument,
  handOffDocumentFor,
  openHandOffDocument,
  type HandOffDocumentAccess,
} from "../handoff-document";

const record = (id: string) => ({ id, title: "Sans titre", textContent: "", htmlContent: "<p></p>" }) as DocumentRecord;

/** A backend of documents; `ownIds` makes it ignore the id asked for, `fails` refuses the next creation. */
function backend({ ownIds = false } = {}) {
  const ids: string[] = [];
  let fails: Error | null = null;
  const access: HandOffDocumentAccess = {
    async create(id) {
      if (fails) {
        const error = fails;
        fails = null;
        throw error;
      }
      const made = ownIds ? `srv-${ids.length + 1}` : id;
      if (ids.includes(made)) throw new ApiError(409, "Ce document existe déjà");
      ids.push(made);
      return record(made);
    },
    async get(id) {
      if (!ids.includes(id)) throw new ApiError(404, "Document introuvable");
      return record(id);
    },
  };
  return { access, ids, failNext: (error: Error) => void (fails = error) };
}

beforeEach(() => sessionStorage.clear());

describe("the document made for a hand-off", () => {
  it("asks again for the id it recorded after a failed creation, and is made once", async () => {
    const server = backend();
    server.failNext(new TypeError("Failed to fetch"));
    await expect(openHandOffDocument("d1", server.access)).rejects.toBeInstanceOf(TypeError);
    const asked = handOffDocumentFor("d1")!;
    expect(asked.created).toBe(false);

    const made = await openHandOffDocument("d1", server.access);
    expect(made.id).toBe(asked.documentId);
    expect((await openHandOffDocument("d1", server.access)).id).toBe(made.id);
    expect(server.ids).toEqual([made.id]);

    // Another hand-off has its own document; the finished one is forgotten.
    expect((await openHandOffDocument("d2", server.access)).id).not.toBe(made.id);
    expect(handOffDocumentFor("d1")).toBeNull();
    forgetHandOffDocument("d1");
    expect(handOffDocumentFor("d2")).not.toBeNull();
    forgetHandOffDocument("d2");
    expect(sessionStorage.getItem(HANDOFF_DOCUMENT_KEY)).toBeNull();
  });

  it("with a backend that gives its own ids, takes the one it answered", async () => {
    const server = backend({ ownIds: true });
    const made = await openHandOffDocument("d1", server.access);
    expect(handOffDocumentFor("d1")).toEqual({ deliveryId: "d1", documentId: made.id, created: true });
    expect((await openHandOffDocument("d1", server.access)).id).toBe(made.id);
    expect(server.ids).toEqual(["srv-1"]);
  });
});
