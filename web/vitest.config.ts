import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config";

// Two projects, both run by `npm test`: the unit tests, and the integration
// tests that start the local backend (files named *.integration.test.ts).
// Every test file sits in a __tests__ folder beside the code it tests, with the
// helpers that tests share.
const INTEGRATION = "src/**/*.integration.test.{ts,tsx}";
// Each project compiles every source file before its first test file runs.
const WARMUP = "./vitest.warmup.ts";

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: "jsdom",
      setupFiles: ["./vitest.setup.ts"],
      css: false,
      // Several suites start the local backend or render whole pages; on a
      // busy machine the default five seconds is too short for them, and
      // their set-up has the same limit.
      testTimeout: 20000,
      hookTimeout: 20000,
      projects: [
        { extends: true, test: { name: "unit", globalSetup: [WARMUP], include: ["src/**/*.test.{ts,tsx}"], exclude: [INTEGRATION] } },
        { extends: true, test: { name: "integration", globalSetup: [WARMUP], include: [INTEGRATION] } },
      ],
    },
  }),
);
