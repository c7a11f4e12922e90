import { describe, expect, it } from "vitest";
import { chooseDisplay, forcedDisplay, isSoftwareRenderer, wantsWebgl2 } from "./display";

const SWIFTSHADER = "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)";
const LLVMPIPE = "llvmpipe (LLVM 15.0.6, 256 bits)";
const CARD = "ANGLE (AMD, AMD Radeon RX 6600 (radeonsi navi23 LLVM 15.0.6), OpenGL 4.6)";

describe("the view's display", () => {
  it("tells software renderers from graphics cards", () => {
    for (const name of [SWIFTSHADER, LLVMPIPE, "Google SwiftShader", "Mesa softpipe", "Microsoft Basic Render Driver (software)"])
      expect(isSoftwareRenderer(name)).toBe(true);
    for (const name of [CARD, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "WebKit WebGL"]) expect(isSoftwareRenderer(name)).toBe(false);
  });

  const cases: [what: string, gpuPref: boolean, renderer: string | null, forced: "webgl2" | "2d" | null, kind: "webgl2" | "2d"][] = [
    ["a graphics card draws with WebGL2", true, CARD, null, "webgl2"],
    ["SwiftShader draws with Canvas 2D", true, SWIFTSHADER, null, "2d"],
    ["llvmpipe draws with Canvas 2D", true, LLVMPIPE, null, "2d"],
    ["no WebGL2 draws with Canvas 2D", true, null, null, "2d"],
    ["the graphics card turned off draws with Canvas 2D", false, CARD, null, "2d"],
    ["the address forces WebGL2 on SwiftShader", true, SWIFTSHADER, "webgl2", "webgl2"],
    ["the address forces WebGL2 over the preference", false, CARD, "webgl2", "webgl2"],
    ["the address cannot force a WebGL2 that is missing", true, null, "webgl2", "2d"],
    ["the address forces Canvas 2D on a graphics card", true, CARD, "2d", "2d"],
  ];
  it.each(cases)("%s", (_what, gpuPref, renderer, forced, kind) => {
    const choice = chooseDisplay(gpuPref, renderer, forced);
    expect(choice.kind).toBe(kind);
    expect(choice.why.startsWith(kind === "webgl2" ? "WebGL2" : "Canvas 2D")).toBe(true);
  });

  it("names the software renderer it passed over", () => {
    expect(chooseDisplay(true, SWIFTSHADER, null).why).toContain("SwiftShader");
  });

  it("asks for WebGL2 only when it may use it, and reads a forced display from the address", () => {
    expect([wantsWebgl2(true, null), wantsWebgl2(false, null), wantsWebgl2(false, "webgl2"), wantsWebgl2(true, "2d")]).toEqual([true, false, true, false]);
    expect([forcedDisplay(""), forcedDisplay("?display=webgl2"), forcedDisplay("?debug=1&display=2d"), forcedDisplay("?display=metal")]).toEqual([
      null,
      "webgl2",
      "2d",
      null,
    ]);
  });
});
