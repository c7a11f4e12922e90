// At most one run per display frame, always with the latest value: a slider dragged across a
// frame sends dozens of values, and a preview computed for each would queue work the screen
// never shows. The first value after a quiet frame runs at once (nothing to wait for, so the
// screen follows the hand a frame sooner); values that arrive while a frame is in use wait for
// the next one, and only the last of them runs.

/** Asks for a callback at the next display frame (requestAnimationFrame, or a stand-in). */
export type FrameScheduler = (callback: () => void) => void;

export interface Coalesced<T> {
  /** Hands over a value: run now, or kept for the next frame (replacing one kept before). */
  push(value: T): void;
  /** Forgets a kept value: nothing runs after this until the next push. */
  cancel(): void;
}

const animationFrame: FrameScheduler = (callback) => requestAnimationFrame(() => callback());

export function oncePerFrame<T>(run: (value: T) => void, schedule: FrameScheduler = animationFrame): Coalesced<T> {
  /** The current frame has had its run; later values wait for the next frame. */
  let frameUsed = false;
  let kept: { value: T } | null = null;
  // A new frame: the kept value runs, and that run uses up this frame in turn.
  const nextFrame = (): void => {
    frameUsed = false;
    if (!kept) return;
    const { value } = kept;
    kept = null;
    start(value);
  };
  function start(value: T): void {
    frameUsed = true;
    schedule(nextFrame);
    run(value);
  }
  return {
    push(value) {
      if (frameUsed) kept = { value };
      else start(value);
    },
    cancel() {
      kept = null;
    },
  };
}
