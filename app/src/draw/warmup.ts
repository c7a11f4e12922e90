// Warming up before the first stroke: building a brush's tips, grains and the layer-sized scratch
// space in the middle of a stroke shows as a stutter, so it is done ahead, in idle time, whenever
// the tool, the brush library or the view changes, and once shortly after the page loads.

export const WARM_IDLE_TIMEOUT_MS = 1500;
export const WARM_TIMER_MS = 300;
export const WARM_AFTER_LOAD_MS = 1500;

/** What the scheduler needs from the page (the browser's by default; tests give their own). */
export interface IdleEnv {
  requestIdleCallback?: (run: () => void, options: { timeout: number }) => unknown;
  setTimeout: (run: () => void, ms: number) => unknown;
}

function browserEnv(): IdleEnv {
  const g = globalThis as unknown as Partial<IdleEnv> & IdleEnv;
  return {
    requestIdleCallback: typeof g.requestIdleCallback === "function" ? g.requestIdleCallback.bind(globalThis) : undefined,
    setTimeout: g.setTimeout.bind(globalThis),
  };
}

/**
 * A scheduler that runs `warm` once in idle time per call of the returned function; calls made
 * while one is already waiting share it. A warm-up due while a stroke is live (`busy`) is skipped,
 * and whatever `warm` throws is ignored: it only saves time later, it must never cost a stroke.
 */
export function idleWarmUp(warm: () => void, busy: () => boolean, env: IdleEnv = browserEnv()): () => void {
  let waiting = false;
  const run = (): void => {
    waiting = false;
    if (busy()) return;
    try {
      warm();
    } catch {
      // Nothing was built; the stroke builds it when it needs it.
    }
  };
  return () => {
    if (waiting) return;
    waiting = true;
    if (env.requestIdleCallback) env.requestIdleCallback(run, { timeout: WARM_IDLE_TIMEOUT_MS });
    else env.setTimeout(run, WARM_TIMER_MS);
  };
}
