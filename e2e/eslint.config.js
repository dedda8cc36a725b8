// The end-to-end suites and their helpers: plain ES modules run by node,
// and the page suites' scripts that run in the browser.
import js from "@eslint/js";
import globals from "globals";

export default [
  { ignores: ["node_modules/", "pages/web/", "**/dist/"] },
  js.configs.recommended,
  {
    files: ["**/*.{js,mjs}"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
    rules: {
      "no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" }],
    },
  },
];
