// @vitest-environment happy-dom
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { App } from "./app";
import { buildStart, renderStart, type RecentCard, type RecoveryCard, START_DRAWING, StartSources } from "./start";

let screen: HTMLElement;
const cardNames = () => [...screen.querySelectorAll(".start-card-name")].map((el) => el.textContent);
const heading = () => screen.querySelector<HTMLElement>(".start-recent") as HTMLElement;

beforeAll(() => {
  screen = document.body.appendChild(buildStart());
});
beforeEach(() => {
  App.doc = null;
  StartSources.recovery = async () => [];
  StartSources.recent = async () => [];
});

const recovery = (name: string): RecoveryCard => ({ id: name, name, t: 0, open: () => {} });
const recent = (name: string, w?: number): RecentCard => ({ id: name, name, t: 0, w, h: w, open: () => {} });

describe("the start screen", () => {
  it("lists recovery copies first, then recent files, and hides the list when there are none", async () => {
    await renderStart();
    expect(heading().hidden).toBe(true);
    StartSources.recovery = async () => [recovery("Lost <i>moth</i>")];
    StartSources.recent = async () => [recent("Owl", 64), recent("Fox")];
    await renderStart();
    expect(heading().hidden).toBe(false);
    expect(cardNames()).toEqual(["Lost <i>moth</i>", "Owl", "Fox"]);
    const [rec, owl, fox] = [...screen.querySelectorAll<HTMLElement>(".start-card")];
    expect(rec?.title).toBe("Recovery copy");
    expect(rec?.textContent).toContain("Recovered · ");
    expect(owl?.querySelector(".start-card-line")?.textContent).toMatch(/^64 × 64 · /);
    expect(fox?.querySelector(".start-card-line")?.textContent).not.toContain("×");
  });

  it("drops a render overtaken by a newer one", async () => {
    let release: (cards: RecentCard[]) => void = () => {};
    StartSources.recent = () => new Promise((resolve) => (release = resolve));
    const older = renderStart();
    const slow = release;
    StartSources.recent = async () => [recent("Newer")];
    await renderStart();
    slow([recent("Older")]);
    await older;
    expect(cardNames()).toEqual(["Newer"]);
  });

  it("hides while a document is open", async () => {
    App.doc = { id: "D" };
    await renderStart();
    expect(screen.hidden).toBe(true);
  });

  it("shows the drawing button's short label, also when the button is made again", async () => {
    const label = () => [...screen.querySelectorAll(".start-button")].map((b) => b.textContent);
    expect(label()).toEqual(["Open a scroll", START_DRAWING, "A fresh page", "Hearth settings"]);
    const again = document.createElement("button");
    again.className = "start-button";
    again.textContent = "Start drawing · Kindra";
    screen.querySelector(".start-buttons")?.prepend(again);
    await new Promise((r) => setTimeout(r, 0));
    expect(again.textContent).toBe(START_DRAWING);
  });
});
