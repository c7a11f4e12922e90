// Draws the raster test cases in Chromium's own 2D canvas and saves what it returns as fixture
// files next to this script. Run by hand from the repository root after changing a case:
//
//   node engine/tests/raster/oracle/make_fixtures.mjs [composite] [images] [paths]
//
// (no argument: all three files).
// Source and destination pixels are generated here from a fixed seed, handed to the page as
// exact ImageData (putImageData), and stored in the fixture too, so the C++ side reads inputs and
// expected outputs from one file. Chromium keeps canvas pixels premultiplied in 8 bits, so a
// semi-transparent pixel read back can differ from an exact computation by rounding; the tests
// compare with that in mind.
//
// File format (then deflated with zlib): a list of records
//   u8 nameLength, name (ASCII), u16 width, u16 height, u32 byteLength, bytes
// Pixel records hold width×height×4 straight RGBA bytes; text records have width = height = 0.
import { chromium } from "@playwright/test";
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));

function rng(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const gcd = (a, b) => (b === 0 ? a : gcd(b, a % b));

// Mostly opaque, some fully transparent, the rest semi-transparent. Semi-transparent pixels use
// only colours whose premultiplied value c·a/255 is a whole number, so Chromium's premultiplied
// 8-bit storage holds them without loss and both sides start from the same pixels.
function randomPixels(w, h, rand) {
  const px = new Uint8Array(w * h * 4);
  for (let i = 0; i < w * h; i++) {
    const r = rand();
    let a = 255;
    if (r >= 0.4) a = r < 0.5 ? 0 : 1 + Math.floor(rand() * 254);
    while (a !== 0 && gcd(a, 255) === 1) a = 1 + Math.floor(rand() * 254);
    const step = a === 0 ? 256 : 255 / gcd(a, 255);
    for (let c = 0; c < 3; c++) px[i * 4 + c] = a === 0 ? 0 : step * Math.floor(rand() * (Math.floor(255 / step) + 1));
    px[i * 4 + 3] = a;
  }
  return px;
}

// A smooth picture with a transparent margin and soft edge, for filtered draws.
function softImage(w, h, rand) {
  const px = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      const u = x / (w - 1), v = y / (h - 1);
      px[i] = Math.round(255 * u);
      px[i + 1] = Math.round(255 * v);
      px[i + 2] = Math.floor(rand() * 256);
      const edge = Math.min(x, y, w - 1 - x, h - 1 - y);
      // The soft edge uses alpha 170 and colours in steps of 3, exact when premultiplied.
      px[i + 3] = edge === 0 ? 0 : edge === 1 ? 170 : 255;
      if (px[i + 3] === 0) px.fill(0, i, i + 3);
      if (px[i + 3] === 170) for (let c = 0; c < 3; c++) px[i + c] -= px[i + c] % 3;
    }
  return px;
}

const OPS = [
  "source-over", "source-in", "source-out", "source-atop",
  "destination-over", "destination-in", "destination-out", "destination-atop",
  "lighter", "copy", "xor",
  "multiply", "screen", "overlay", "darken", "lighten", "color-dodge", "color-burn",
  "hard-light", "soft-light", "difference", "exclusion",
  "hue", "saturation", "color", "luminosity",
];

// Each image case: canvas size, optional backdrop, context state and the drawImage arguments
// (3, 5 or 9 numbers after the image). `t` is the transform set before drawing.
function imageCases() {
  const rot = (deg, s, tx, ty) => {
    const r = (deg * Math.PI) / 180;
    return [s * Math.cos(r), s * Math.sin(r), -s * Math.sin(r), s * Math.cos(r), tx, ty];
  };
  const cases = [];
  for (const q of ["off", "low", "medium", "high"]) {
    cases.push({ name: `rotate-${q}`, image: "small", q, t: rot(30, 2.3, 10, 1.5), args: [0, 0] });
    cases.push({ name: `subrect-${q}`, image: "small", q, t: [1, 0, 0, 1, 0, 0], args: [2, 1, 5, 4, 3, 2, 14, 13] });
    cases.push({ name: `down-${q}`, image: "large", q, t: [1, 0, 0, 1, 0, 0], args: [2.5, 3.25, 11, 11] });
  }
  cases.push({ name: "translate-low", image: "small", q: "low", t: [1, 0, 0, 1, 2.5, 1.25], args: [3, 4] });
  cases.push({ name: "upscale-high", image: "small", q: "high", t: [1, 0, 0, 1, 0, 0], args: [1, 1, 18.5, 17] });
  cases.push({ name: "rotate-multiply", image: "small", q: "low", t: rot(-20, 1.7, 3, 6), args: [0, 0],
               alpha: 0.6, op: "multiply", backdrop: true });
  cases.push({ name: "rotate-destination-in", image: "small", q: "low", t: rot(45, 1.5, 10, 2), args: [0, 0],
               op: "destination-in", backdrop: true });
  return cases;
}

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const page = await browser.newPage();
await page.setContent("<!doctype html><body></body>");

// Runs in the page: puts exact pixels on canvases, draws, returns getImageData's bytes.
const draw = (job) => {
  const put = (w, h, bytes) => {
    const c = document.createElement("canvas");
    c.width = w;
    c.height = h;
    const x = c.getContext("2d", { willReadFrequently: true });
    x.putImageData(new ImageData(new Uint8ClampedArray(bytes), w, h), 0, 0);
    return c;
  };
  const out = [];
  for (const d of job.draws) {
    const canvas = d.dst ? put(d.w, d.h, d.dst) : put(d.w, d.h, new Array(d.w * d.h * 4).fill(0));
    const ctx = canvas.getContext("2d", { willReadFrequently: true });
    const image = put(d.src.w, d.src.h, d.src.bytes);
    ctx.setTransform(...d.t);
    ctx.globalAlpha = d.alpha;
    ctx.globalCompositeOperation = d.op;
    ctx.imageSmoothingEnabled = d.q !== "off";
    if (d.q !== "off") ctx.imageSmoothingQuality = d.q;
    ctx.drawImage(image, ...d.args);
    out.push(Array.from(ctx.getImageData(0, 0, d.w, d.h).data));
  }
  return out;
};

const records = [];
const pixels = (name, w, h, bytes) => records.push({ name, w, h, bytes: Uint8Array.from(bytes) });
const text = (name, s) => records.push({ name, w: 0, h: 0, bytes: new TextEncoder().encode(s) });

function save(file) {
  const parts = [];
  for (const r of records) {
    const name = new TextEncoder().encode(r.name);
    const head = new Uint8Array(1 + name.length + 8);
    const dv = new DataView(head.buffer);
    head[0] = name.length;
    head.set(name, 1);
    dv.setUint16(1 + name.length, r.w, true);
    dv.setUint16(3 + name.length, r.h, true);
    dv.setUint32(5 + name.length, r.bytes.length, true);
    parts.push(head, r.bytes);
  }
  const raw = Buffer.concat(parts.map((p) => Buffer.from(p)));
  const packed = deflateSync(raw, { level: 9 });
  writeFileSync(join(here, file), packed);
  console.log(`${file}: ${records.length} records, ${raw.length} bytes raw, ${packed.length} packed`);
  records.length = 0;
}

const only = process.argv.slice(2);
const wanted = (name) => only.length === 0 || only.includes(name);

// Compositing: an 8×8 destination, a 6×6 source drawn at (1,1), so a one-pixel frame shows what
// each operation does outside the drawn image.
if (wanted("composite")) {
  const rand = rng(20240611);
  const dst = randomPixels(8, 8, rand);
  const src = randomPixels(6, 6, rand);
  pixels("dst", 8, 8, dst);
  pixels("src", 6, 6, src);
  const draws = [];
  for (const op of OPS)
    for (const alpha of [1, 0.6])
      draws.push({ w: 8, h: 8, dst: Array.from(dst), src: { w: 6, h: 6, bytes: Array.from(src) },
                   t: [1, 0, 0, 1, 0, 0], alpha, op, q: "low", args: [1, 1], name: `${op}@${alpha}` });
  const results = await page.evaluate(draw, { draws });
  draws.forEach((d, i) => pixels(d.name, 8, 8, results[i]));
  save("composite.bin");
}

// Image draws: transforms, source rectangles and every smoothing setting.
if (wanted("images")) {
  const rand = rng(7);
  const small = softImage(8, 8, rand);
  const large = softImage(32, 32, rand);
  const backdrop = randomPixels(20, 20, rng(99)).map((v, i) => (i % 4 === 3 ? 255 : v));
  pixels("small", 8, 8, small);
  pixels("large", 32, 32, large);
  pixels("backdrop", 20, 20, backdrop);
  const draws = imageCases().map((c) => ({
    ...c, w: 20, h: 20, alpha: c.alpha ?? 1, op: c.op ?? "source-over",
    dst: c.backdrop ? Array.from(backdrop) : null,
    src: c.image === "small" ? { w: 8, h: 8, bytes: Array.from(small) } : { w: 32, h: 32, bytes: Array.from(large) },
  }));
  const results = await page.evaluate(draw, { draws });
  draws.forEach((d, i) => {
    // One line the C++ test parses: image backdrop quality alpha op | t(6) | args.
    text(`case:${d.name}`, [d.image, d.backdrop ? 1 : 0, d.q, d.alpha, d.op, "|", ...d.t, "|", ...d.args].join(" "));
    pixels(`out:${d.name}`, 20, 20, results[i]);
  });
  save("images.bin");
}

// Paths, fills, strokes, clips, gradients, patterns and shadows: each case is a short script
// of canvas calls (paths_cases.mjs) that the C++ test replays on Context2D.
if (wanted("paths")) {
  const { pathCases, PATH_SIZE } = await import("./paths_cases.mjs");
  const rand = rng(424242);
  const backdrop = randomPixels(PATH_SIZE, PATH_SIZE, rand).map((v, i) => (i % 4 === 3 ? 255 : v));
  const tile = randomPixels(7, 5, rng(5)).map((v, i) => (i % 4 === 3 ? (v === 0 ? 0 : 255) : v));
  const sprite = softImage(16, 16, rng(11));
  pixels("backdrop", PATH_SIZE, PATH_SIZE, backdrop);
  pixels("tile", 7, 5, tile);
  pixels("sprite", 16, 16, sprite);
  const cases = pathCases();
  const results = await page.evaluate(
    ({ cases, size, images }) => {
      const put = (w, h, bytes) => {
        const c = document.createElement("canvas");
        c.width = w;
        c.height = h;
        c.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(bytes), w, h), 0, 0);
        return c;
      };
      const imgs = Object.fromEntries(Object.entries(images).map(([k, v]) => [k, put(v.w, v.h, v.bytes)]));
      const num = (v) => Number(v);
      return cases.map((c) => {
        const canvas = c.backdrop ? put(size, size, images.backdrop.bytes) : put(size, size, new Array(size * size * 4).fill(0));
        const ctx = canvas.getContext("2d", { willReadFrequently: true });
        for (const line of c.script.split("\n")) {
          const [op, ...a] = line.trim().split(/\s+/);
          if (!op) continue;
          switch (op) {
            case "gradient": {
              const [target, kind, ...rest] = a;
              const g = kind === "linear" ? ctx.createLinearGradient(...rest.slice(0, 4).map(num))
                                          : ctx.createRadialGradient(...rest.slice(0, 6).map(num));
              const stops = rest.slice(kind === "linear" ? 4 : 6);
              for (let i = 0; i < stops.length; i += 2) g.addColorStop(num(stops[i]), stops[i + 1]);
              ctx[target + "Style"] = g;
              break;
            }
            case "pattern": {
              const [target, image, repetition, ...m] = a;
              const p = ctx.createPattern(imgs[image], repetition);
              if (m.length) p.setTransform(new DOMMatrix(m.map(num)));
              ctx[target + "Style"] = p;
              break;
            }
            case "fillStyle": case "strokeStyle": case "lineCap": case "lineJoin": case "shadowColor":
            case "globalCompositeOperation":
              ctx[op] = a[0];
              break;
            case "lineWidth": case "miterLimit": case "lineDashOffset": case "shadowBlur": case "shadowOffsetX":
            case "shadowOffsetY": case "globalAlpha":
              ctx[op] = num(a[0]);
              break;
            case "imageSmoothingEnabled": ctx.imageSmoothingEnabled = a[0] === "1"; break;
            case "setLineDash": ctx.setLineDash(a.map(num)); break;
            case "fill": case "clip": ctx[op](a[0] || "nonzero"); break;
            case "arc": ctx.arc(...a.slice(0, 5).map(num), a[5] === "1"); break;
            case "ellipse": ctx.ellipse(...a.slice(0, 7).map(num), a[7] === "1"); break;
            case "drawImage": ctx.drawImage(imgs[a[0]], ...a.slice(1).map(num)); break;
            default: ctx[op](...a.map(num));
          }
        }
        return Array.from(ctx.getImageData(0, 0, size, size).data);
      });
    },
    { cases, size: PATH_SIZE, images: { backdrop: { w: PATH_SIZE, h: PATH_SIZE, bytes: Array.from(backdrop) },
                                       tile: { w: 7, h: 5, bytes: Array.from(tile) },
                                       sprite: { w: 16, h: 16, bytes: Array.from(sprite) } } },
  );
  cases.forEach((c, i) => {
    text(`case:${c.name}`, (c.backdrop ? "backdrop\n" : "") + c.script.trim());
    pixels(`out:${c.name}`, PATH_SIZE, PATH_SIZE, results[i]);
  });
  save("paths.bin");
}

await browser.close();
