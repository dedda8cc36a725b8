// The modules of src that do something when imported; see vite.config.ts.
export const SIDE_EFFECT_MODULES = [
  "src/main.tsx",
  "src/app/wiring/ambient-consultation.ts",
  "src/app/wiring/device-sync.ts",
  "src/app/wiring/page-controller.ts",
  "src/app/wiring/session-documents.ts",
  "src/features/dictation/index.ts",
  "src/features/documents/index.ts",
  "src/features/history/index.ts",
  "src/features/library/index.ts",
  "src/features/recognition/index.ts",
  "src/shared/session/auth/auth-store.ts",
];
