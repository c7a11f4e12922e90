import { describe, expect, it } from "vitest";
import { idleWarmUp, type IdleEnv, WARM_IDLE_TIMEOUT_MS, WARM_TIMER_MS } from "./warmup";

/** An idle environment whose callbacks run when the test says so. */
function manual(withIdle: boolean): IdleEnv & { due: { run: () => void; how: string }[] } {
  const due: { run: () => void; how: string }[] = [];
  return {
    due,
    requestIdleCallback: withIdle ? (run, o) => due.push({ run, how: `idle ${o.timeout}` }) : undefined,
    setTimeout: (run, ms) => due.push({ run, how: `timer ${ms}` }),
  };
}

describe("idle warm-up", () => {
  it("waits for idle time (or a short timer without idle callbacks) and shares one waiting run", () => {
    for (const [withIdle, how] of [
      [true, `idle ${WARM_IDLE_TIMEOUT_MS}`],
      [false, `timer ${WARM_TIMER_MS}`],
    ] as const) {
      const env = manual(withIdle);
      let warmed = 0;
      const schedule = idleWarmUp(() => warmed++, () => false, env);
      schedule();
      schedule();
      schedule();
      expect(env.due.map((d) => d.how)).toEqual([how]);
      expect(warmed).toBe(0);
      env.due.shift()?.run();
      expect(warmed).toBe(1);
      schedule();
      expect(env.due).toHaveLength(1);
    }
  });

  it("skips a warm-up due during a stroke and survives a failing one", () => {
    const env = manual(true);
    let stroking = true;
    let calls = 0;
    const schedule = idleWarmUp(
      () => {
        calls++;
        throw new Error("no memory");
      },
      () => stroking,
      env,
    );
    schedule();
    env.due.shift()?.run();
    expect(calls).toBe(0);
    stroking = false;
    schedule();
    expect(() => env.due.shift()?.run()).not.toThrow();
    expect(calls).toBe(1);
    schedule();
    expect(env.due).toHaveLength(1);
  });
});
