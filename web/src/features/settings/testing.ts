// For tests: this feature's index.ts and what only tests use of it.
export * from "./index";
export { defaultSettings } from "./settings-model";
