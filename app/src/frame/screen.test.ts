// @vitest-environment happy-dom
import { beforeAll, describe, expect, it } from "vitest";
import { Commands } from "./commands";
import { installScreen, SCREEN_TOASTS, screenMode } from "./screen";

beforeAll(() => {
  installScreen();
  document.documentElement.requestFullscreen = async () => {};
  document.exitFullscreen = async () => {};
});

describe("screen modes", () => {
  it("F steps standard → panels hidden → full screen → standard, saying which", () => {
    const seen: [number, boolean, string | null | undefined][] = [];
    for (let i = 0; i < 3; i++) {
      Commands.run(Commands.forKey("F") as string);
      seen.push([screenMode(), document.body.classList.contains("panels-hidden"), document.getElementById("toast")?.textContent]);
    }
    expect(seen).toEqual([
      [1, true, SCREEN_TOASTS[1]],
      [2, true, SCREEN_TOASTS[2]],
      [0, false, SCREEN_TOASTS[0]],
    ]);
  });

  it("Tab hides and shows the panels on its own", () => {
    Commands.run(Commands.forKey("Tab") as string);
    expect(document.body.classList.contains("panels-hidden")).toBe(true);
    Commands.run("view.panels");
    expect(document.body.classList.contains("panels-hidden")).toBe(false);
  });
});
