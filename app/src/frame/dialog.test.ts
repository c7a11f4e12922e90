import { describe, expect, it } from "vitest";
import { readPromptNumber } from "./dialog";

// What a typed answer to a number prompt means; the prompt itself is driven through the commands
// that ask it (model/selection.test.ts) and in the browser (e2e/selection.spec.ts).

describe("a typed number", () => {
  it.each([
    ["6", 0, 500, 6],
    [" 2.5 ", 0, 500, 2.5],
    ["9000", 0, 500, 500],
    ["-3", 0, 500, 0],
    ["0", 0, 500, 0],
    ["0", 1, 300, null],
    ["-4", 1, 300, 1],
    ["", 0, 500, undefined],
    ["six", 0, 500, undefined],
  ] as const)("%j in %d…%d → %j", (text, min, max, want) => {
    expect(readPromptNumber(text, min, max)).toBe(want);
  });
});
