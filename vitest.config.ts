import { defineConfig } from "vitest/config";

// Page logic that needs no browser; everything a user does is tested in e2e/ with Playwright.
// Tests run in Node; a test file that needs a DOM (elements, localStorage) asks for one with a
// `// @vitest-environment happy-dom` first line, and object-store tests use fake-indexeddb.
export default defineConfig({
  test: {
    include: ["app/src/**/*.test.ts"],
    environment: "node",
    passWithNoTests: true,
  },
});
