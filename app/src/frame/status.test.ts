import { describe, expect, it } from "vitest";
import { moonLine, moonPhase, SYNODIC_MONTH, undoTips } from "./status";

const REF = Date.UTC(2000, 0, 6, 18, 14);
const DAY = 86400000;

describe("the moon line", () => {
  it.each([
    { at: REF, name: "New Moon", lit: 0 },
    { at: REF + 14.765294 * DAY, name: "Full Moon", lit: 100 },
    { at: REF + (SYNODIC_MONTH / 4) * DAY, name: "First Quarter", lit: 50 },
    { at: REF + (3 * SYNODIC_MONTH / 4) * DAY, name: "Last Quarter", lit: 50 },
    // Before the reference date the phase still runs forwards.
    { at: REF - (SYNODIC_MONTH / 4) * DAY, name: "Last Quarter", lit: 50 },
    { at: REF + 100 * SYNODIC_MONTH * DAY, name: "New Moon", lit: 0 },
  ])("$name, $lit % lit", ({ at, name, lit }) => {
    expect(moonPhase(at)).toEqual({ name, lit });
  });

  it("reads as a sentence with the name in bold", () => {
    expect(moonLine(REF).value).toBe("Tonight's moon <b>New Moon</b> · 0% lit");
  });
});

describe("the undo and redo buttons", () => {
  const steps = (...labels: string[]) => labels.map((label) => ({ label, icon: "", t: 0 }));
  it.each([
    { what: "no document", rec: null, tips: ["Nothing to undo (Ctrl+Z)", "Nothing to redo (Ctrl+Shift+Z)", false, false] },
    { what: "only the opening step", rec: { history: steps("Opened"), hIndex: 0 }, tips: ["Nothing to undo (Ctrl+Z)", "Nothing to redo (Ctrl+Shift+Z)", false, false] },
    { what: "a step done", rec: { history: steps("Opened", "Ink"), hIndex: 1 }, tips: ["Undo: Ink (Ctrl+Z)", "Nothing to redo (Ctrl+Shift+Z)", true, false] },
    { what: "a step undone", rec: { history: steps("Opened", "Ink"), hIndex: 0 }, tips: ["Nothing to undo (Ctrl+Z)", "Redo: Ink (Ctrl+Shift+Z)", false, true] },
  ])("with $what", ({ rec, tips }) => {
    const t = undoTips(rec);
    expect([t.undo, t.redo, t.canUndo, t.canRedo]).toEqual(tips);
  });
});
