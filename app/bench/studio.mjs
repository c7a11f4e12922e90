// What the page benchmarks share: the real studio (the shell serving the page to Debian's
// Chromium, with a throw-away data folder), a page in it showing a 4000 × 3000 document on the
// display the studio chooses, or on the WebGL2 or the Canvas 2D display, and the median and 95th
// percentile of a list of times.
import { chromium } from "@playwright/test";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

/** Starts the shell; yields its page address and a stop() that ends it and removes its data. */
export async function startStudio() {
  const dataDir = mkdtempSync(join(tmpdir(), "kindra-bench-"));
  const env = { ...process.env, LOCALAPPDATA: dataDir };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const shell = spawn(join(root, "build/shell/kindra"), [], { env, stdio: ["ignore", "pipe", "pipe"] });
  const stop = () => {
    shell.kill("SIGTERM");
    rmSync(dataDir, { recursive: true, force: true });
  };
  try {
    const url = await new Promise((ok, fail) => {
      let seen = "";
      const onData = (chunk) => {
        seen += chunk.toString();
        const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(seen);
        if (m) ok(m[0]);
      };
      shell.stdout.on("data", onData);
      shell.stderr.on("data", onData);
      shell.on("exit", (code) => fail(new Error(`shell exited with ${code}:\n${seen}`)));
    });
    return { url, stop };
  } catch (err) {
    stop();
    throw err;
  }
}

/**
 * A browser with one page on the studio at `url`, a new 4000 × 3000 document open. `mode` is
 * "chosen" (the display the studio picks by itself on this machine, the browser started as the
 * studio's window starts it), or "webgl2" / "2d" (that display, named in the page's address; WebGL2
 * with the software renderer allowed). Yields the browser, the page, the display used and a label.
 */
export async function openLargeDocument(url, mode) {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-background-networking", "--disable-component-update", "--disable-sync",
           ...(mode === "webgl2" ? ["--enable-unsafe-swiftshader", "--use-angle=swiftshader"] : [])],
  });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(mode === "chosen" ? url : `${url}?display=${mode}`);
  await page.locator("#engine-status[data-state=ready]").waitFor();
  await page.getByRole("button", { name: "Start drawing", exact: true }).click();
  await page.locator(".tab-new").click();
  const form = page.getByRole("dialog");
  await form.getByLabel("Width (px)").fill("4000");
  await form.getByLabel("Height (px)").fill("3000");
  await form.getByRole("button", { name: "Summon" }).click();
  const display = await page.locator(".view-stage").getAttribute("data-display");
  const label = mode === "chosen" ? `${display}, chosen` : display;
  return { browser, page, display, label };
}

/** The display modes every page benchmark runs: the studio's own choice first, then each display. */
export const MODES = ["chosen", "webgl2", "2d"];

export function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95), n: s.length };
}
