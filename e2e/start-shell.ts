// Starts the real shell (build/shell/kindra) without a display, so it only serves, and hands the
// page address it prints to the tests as KINDRA_URL. Stops it when the run ends.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const ADDRESS = /http:\/\/127\.0\.0\.1:\d+\//;

export default async function startShell(): Promise<() => Promise<void>> {
  const exe = join(process.cwd(), "build", "shell", "kindra");
  const dataDir = mkdtempSync(join(tmpdir(), "kindra-e2e-"));
  const env: NodeJS.ProcessEnv = { ...process.env, LOCALAPPDATA: dataDir };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const shell = spawn(exe, [], { env, stdio: ["ignore", "pipe", "pipe"] });

  const url = await new Promise<string>((resolve, reject) => {
    let seen = "";
    const onData = (chunk: Buffer) => {
      seen += chunk.toString();
      const m = ADDRESS.exec(seen);
      if (m) resolve(m[0]);
    };
    shell.stdout.on("data", onData);
    shell.stderr.on("data", onData);
    shell.on("error", reject);
    shell.on("exit", (code) => reject(new Error(`shell exited with ${code} before serving:\n${seen}`)));
  });
  process.env.KINDRA_URL = url;

  return async () => {
    shell.kill("SIGTERM");
    await new Promise((r) => (shell.exitCode !== null ? r(null) : shell.once("exit", r)));
    rmSync(dataDir, { recursive: true, force: true });
  };
}
