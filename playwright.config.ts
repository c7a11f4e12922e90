import { defineConfig } from "@playwright/test";

// End-to-end tests drive Debian's Chromium against the real shell serving the real app tree.
export default defineConfig({
  testDir: "e2e",
  globalSetup: "./e2e/start-shell.ts",
  fullyParallel: false,
  workers: 1,
  reporter: [["list"]],
  timeout: 60_000,
  use: {
    browserName: "chromium",
    headless: true,
    launchOptions: {
      executablePath: process.env.KINDRA_CHROMIUM ?? "/usr/bin/chromium",
      // The machine's network is closed: keep Chromium from reaching out at start.
      args: [
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-quic",
        "--no-first-run",
        ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
      ],
    },
  },
});
