// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { clamp, debounce, esc, fmtBytes, h, html, lerp, smooth, uid } from "./util";

describe("fmtBytes", () => {
  it.each([
    [0, "0 KB"],
    [511, "0 KB"],
    [512, "1 KB"],
    [1048576, "1024 KB"],
    [1048577, "1.0 MB"],
    [5.55 * 1048576, "5.5 MB"],
    [1073741824, "1024.0 MB"],
    [1073741825, "1.0 GB"],
    [2.25 * 1073741824, "2.3 GB"],
  ])("%d bytes → %s", (n, text) => {
    expect(fmtBytes(n)).toBe(text);
  });
});

describe("esc and html``", () => {
  it("escapes all five characters that matter in text and attributes", () => {
    expect(esc(`<a href="x" title='y'>&</a>`)).toBe("&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
    expect(esc("&amp;")).toBe("&amp;amp;");
  });

  it("escapes interpolated values but keeps nested markup and the template's own tags", () => {
    const name = `<img src=x onerror="alert(1)">`;
    const inner = html`<i>${name}</i>`;
    const m = html`<b>${"a&b"}</b> ${inner} ${[1, "<", inner]} ${null}${false}${undefined}`;
    expect(m.value).toBe(
      "<b>a&amp;b</b> <i>&lt;img src=x onerror=&quot;alert(1)&quot;&gt;</i> " +
        "1&lt;<i>&lt;img src=x onerror=&quot;alert(1)&quot;&gt;</i> ",
    );
  });
});

describe("clamp, lerp, smooth", () => {
  it.each([
    ["clamp below", clamp(-1, 0, 1), 0],
    ["clamp above", clamp(2, 0, 1), 1],
    ["clamp inside", clamp(0.25, 0, 1), 0.25],
    ["lerp t=0", lerp(3, 7, 0), 3],
    ["lerp t=1", lerp(3, 7, 1), 7],
    ["lerp extrapolates", lerp(3, 7, 1.5), 9],
    ["smooth before the lower edge", smooth(2, 4, 1), 0],
    ["smooth at the lower edge", smooth(2, 4, 2), 0],
    ["smooth midway", smooth(2, 4, 3), 0.5],
    ["smooth a quarter in", smooth(0, 1, 0.25), 0.15625],
    ["smooth at the upper edge", smooth(2, 4, 4), 1],
    ["smooth past the upper edge", smooth(2, 4, 9), 1],
    ["smooth with reversed edges", smooth(4, 2, 3.5), 0.15625],
  ])("%s", (_name, got, want) => {
    expect(got).toBeCloseTo(want, 12);
  });
});

describe("debounce", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("runs only the last call, once the interval has passed quietly", () => {
    vi.useFakeTimers();
    const fn = vi.fn();
    const d = debounce(fn, 100);
    d(1);
    vi.advanceTimersByTime(60);
    d(2);
    vi.advanceTimersByTime(99);
    expect(fn).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(fn.mock.calls).toEqual([[2]]);
    d(3);
    vi.advanceTimersByTime(100);
    expect(fn.mock.calls).toEqual([[2], [3]]);
  });
});

describe("uid", () => {
  it("is L, a base-36 counter and a 13-character random tail, never repeating", () => {
    const ids = Array.from({ length: 2000 }, uid);
    for (const id of ids) expect(id).toMatch(/^L[0-9a-z]+[0-9a-z]{13}$/);
    expect(new Set(ids).size).toBe(ids.length);
    const counters = ids.map((id) => parseInt(id.slice(1, -13), 36));
    expect(counters.slice(1).every((c, i) => c === counters[i]! + 1)).toBe(true);
    // Tails are random: 2000 distinct 64-bit values.
    expect(new Set(ids.map((id) => id.slice(-13))).size).toBe(ids.length);
  });

  it("stays unique when the random source repeats itself, because the counter moves on", () => {
    const spy = vi.spyOn(crypto, "getRandomValues").mockImplementation((a) => a);
    try {
      const a = uid();
      const b = uid();
      expect(a.slice(-13)).toBe(b.slice(-13));
      expect(a).not.toBe(b);
    } finally {
      spy.mockRestore();
    }
  });
});

describe("h", () => {
  it("builds tag, classes and id, wires on… handlers, and skips empty children", () => {
    const click = vi.fn();
    const el = h("button.tool.big#save", { onclick: click, title: "Save", "data-k": "s", hidden: false }, "Save ", null, false, [
      h("span", { text: "<now>" }),
    ]);
    expect(el.tagName).toBe("BUTTON");
    expect([...el.classList]).toEqual(["tool", "big"]);
    expect(el.id).toBe("save");
    expect(el.title).toBe("Save");
    expect(el.getAttribute("data-k")).toBe("s");
    expect(el.hidden).toBe(false);
    expect(el.innerHTML).toBe("Save <span>&lt;now&gt;</span>");
    el.click();
    expect(click).toHaveBeenCalledOnce();
    expect(h("", { style: { color: "red" } }).outerHTML).toBe('<div style="color: red;"></div>');
  });

  it("takes content markup only as Markup", () => {
    expect(h(".m", { html: html`<b>${"<i>"}</b>` }).innerHTML).toBe("<b>&lt;i&gt;</b>");
    expect(() => h("div", { html: "<b>x</b>" as never })).toThrow(TypeError);
  });
});
