import { create } from "zustand";
import type { DocumentRecord } from "./model";

// The shared list of documents that the pages show, and the document on screen.

export interface DocumentsState {
  documents: DocumentRecord[];
  openDocumentId: string | null;
  replaceList(list: DocumentRecord[]): void;
  upsertDocument(record: DocumentRecord): void;
  removeDocument(id: string): void;
  setOpenDocumentId(id: string | null): void;
  documentById(id: string): DocumentRecord | undefined;
}

export const documentsStore = create<DocumentsState>()((set, get) => ({
  documents: [],
  openDocumentId: null,
  replaceList: (list) => set({ documents: [...list] }),
  upsertDocument: (record) =>
    set(({ documents }) => {
      const index = documents.findIndex((known) => known.id === record.id);
      if (index < 0) return { documents: [record, ...documents] };
      const next = [...documents];
      next[index] = record;
      return { documents: next };
    }),
  removeDocument: (id) => set(({ documents }) => ({ documents: documents.filter((record) => record.id !== id) })),
  setOpenDocumentId: (id) => set({ openDocumentId: id }),
  documentById: (id) => get().documents.find((record) => record.id === id),
}));
