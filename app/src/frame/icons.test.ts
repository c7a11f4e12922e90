import { describe, expect, it } from "vitest";
import { ICON_IDS, icon } from "./icons";

describe("icon", () => {
  it("gives every sheet id one line of SVG markup classed as an icon, and nothing for an unknown id", () => {
    expect(ICON_IDS.length).toBeGreaterThan(0);
    for (const id of ICON_IDS) {
      const svg = icon(id).value;
      expect(svg, id).toMatch(/^<svg class="icon lucide lucide-[a-z0-9-]+" .*<\/svg>$/);
      expect(svg, id).not.toContain("\n");
    }
    expect(icon("no-such-icon").value).toBe("");
  });
});
