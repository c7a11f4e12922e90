// Trailing timers that can be made to run at once: storage writes wait for a quiet moment, but
// when the page is hidden (closed, or switched away from) every waiting write runs immediately.

type Pending = { timer: ReturnType<typeof setTimeout>; run: () => void };

const pending = new Map<string, Pending>();

/** Runs `run` `ms` after the last call with the same key; an earlier waiting run is dropped. */
export function later(key: string, ms: number, run: () => void): void {
  const old = pending.get(key);
  if (old) clearTimeout(old.timer);
  const timer = setTimeout(() => {
    pending.delete(key);
    run();
  }, ms);
  pending.set(key, { timer, run });
}

/** Runs the waiting run of `key` now, if there is one. */
export function runNow(key: string): void {
  const p = pending.get(key);
  if (!p) return;
  clearTimeout(p.timer);
  pending.delete(key);
  p.run();
}

/** Runs every waiting run now, oldest first. */
export function runAllNow(): void {
  for (const key of [...pending.keys()]) runNow(key);
}

/** Drops the waiting run of `key` without running it. */
export function cancel(key: string): void {
  const p = pending.get(key);
  if (p) clearTimeout(p.timer);
  pending.delete(key);
}

let hooked = false;

/** Flushes every waiting write when the page is hidden; installed once. */
export function flushWhenHidden(): void {
  if (hooked || typeof document === "undefined") return;
  hooked = true;
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") runAllNow();
  });
  addEventListener("pagehide", runAllNow);
}
