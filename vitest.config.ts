import { defineConfig } from "vitest/config";

// Page logic that needs no browser; everything a user does is tested in e2e/ with Playwright.
export default defineConfig({
  test: {
    include: ["app/src/**/*.test.ts"],
    environment: "node",
    passWithNoTests: true,
  },
});
