// The path, fill, stroke, clip, gradient, pattern and shadow cases of the oracle fixtures. Each
// case is a script of canvas calls, one per line: a call name and its arguments ("1"/"0" for
// booleans), with a few shorthands:
//   gradient fill|stroke linear x0 y0 x1 y1 offset colour …   (radial: x0 y0 r0 x1 y1 r1 …)
//   pattern fill|stroke image repetition [a b c d e f]          (image: tile or sprite)
//   drawImage image dx dy [dw dh]
// make_fixtures.mjs runs the scripts in Chromium; oracle_paths_test.cpp replays them.
export const PATH_SIZE = 80;

const f = (v) => String(Math.round(v * 10000) / 10000);

function star(cx, cy, r, points = 5, step = 2) {
  let s = "";
  for (let k = 0; k < points; k++) {
    const a = -Math.PI / 2 + (k * step * 2 * Math.PI) / points;
    s += `${k ? "lineTo" : "moveTo"} ${f(cx + r * Math.cos(a))} ${f(cy + r * Math.sin(a))}\n`;
  }
  return s + "closePath\n";
}

function rot(deg, s, tx, ty) {
  const r = (deg * Math.PI) / 180;
  return [s * Math.cos(r), s * Math.sin(r), -s * Math.sin(r), s * Math.cos(r), tx, ty].map(f).join(" ");
}

// Three polylines, one per cap, each with a right-ish, an obtuse and a sharp join.
function capRows(width) {
  let s = `lineWidth ${width}\n`;
  ["butt", "round", "square"].forEach((cap, i) => {
    const y = 10 + i * 24;
    s += `lineCap ${cap}\nbeginPath\nmoveTo 8 ${y + 12}\nlineTo 22 ${y}\nlineTo 38 ${y + 14}\nlineTo 56 ${y + 2}\n` +
         `lineTo 62 ${y + 16}\nlineTo 72 ${y + 1}\nstroke\n`;
  });
  return s;
}

export function pathCases() {
  const cases = [];
  const add = (name, script, backdrop = false) => cases.push({ name, script, backdrop });

  // Fill rules.
  add("star-nonzero", "fillStyle #1e64c8\nbeginPath\n" + star(40, 42, 36) + "fill nonzero\n");
  add("star-evenodd", "fillStyle #1e64c8\nbeginPath\n" + star(40, 42, 36) + "fill evenodd\n");
  add("star-rotated-translucent", `setTransform ${rot(17, 1.1, 40, 40)}\nfillStyle rgba(200,40,90,0.7)\nbeginPath\n` +
      star(0, 0, 30, 7, 3) + star(0, 0, 12, 5, 2) + "fill evenodd\n");
  add("two-subpaths-nonzero", "fillStyle #208020\nbeginPath\nrect 10 10 40 40\nrect 30 30 40 40\n" +
      "moveTo 20 60\nlineTo 70 75\nlineTo 5 78\nfill\n");

  // Strokes: every cap and join, thin and thick.
  for (const join of ["miter", "round", "bevel"]) {
    add(`stroke-thick-${join}`, `strokeStyle #000000\nlineJoin ${join}\n` + capRows(7));
    add(`stroke-thin-${join}`, `strokeStyle #102040\nlineJoin ${join}\n` + capRows(1));
  }
  add("stroke-1.5-rotated", `setTransform ${rot(23, 1, 30, -5)}\nstrokeStyle #802000\nlineJoin round\n` + capRows(1.5));
  add("stroke-miter-limit", "strokeStyle #000000\nlineWidth 5\nlineJoin miter\nbeginPath\nmoveTo 6 74\nlineTo 22 8\n" +
      "lineTo 34 74\nstroke\nbeginPath\nmoveTo 44 74\nlineTo 52 8\nlineTo 53.5 74\nstroke\nmiterLimit 2\n" +
      "beginPath\nmoveTo 60 74\nlineTo 68 30\nlineTo 78 74\nstroke\n");
  add("stroke-closed-shapes", "strokeStyle #305030\nlineWidth 4\nlineJoin miter\nbeginPath\nrect 8.5 8.5 30 20\n" +
      "stroke\nlineJoin round\nbeginPath\n" + star(56, 56, 20) + "stroke\nlineJoin bevel\nstrokeRect 10 40 24 30\n");
  add("stroke-scaled", "setTransform 2.2 0 0 0.8 4 6\nstrokeStyle #6020a0\nlineWidth 3\nlineJoin round\nlineCap round\n" +
      "beginPath\nmoveTo 2 10\nlineTo 14 80\nlineTo 30 20\nstroke\n");
  add("hairlines", "strokeStyle #000000\nlineWidth 1\nbeginPath\nmoveTo 10.5 2\nlineTo 10.5 78\nstroke\n" +
      "beginPath\nmoveTo 20 2\nlineTo 20 78\nstroke\nbeginPath\nmoveTo 30 4.5\nlineTo 78 4.5\nstroke\n" +
      "beginPath\nmoveTo 30 20\nlineTo 78 70\nstroke\nlineWidth 0.5\nbeginPath\nmoveTo 40.5 30\nlineTo 40.5 78\nstroke\n");

  // Dashes.
  add("dashes", "strokeStyle #a01010\nlineWidth 3\nsetLineDash 8 4 2 4\nlineDashOffset 3\nbeginPath\n" +
      "moveTo 6 10\nlineTo 74 10\nlineTo 74 40\nlineTo 6 30\nstroke\nlineCap round\nsetLineDash 6 3 1\n" +
      "lineDashOffset -2\nbeginPath\nmoveTo 8 74\nlineTo 30 46\nlineTo 52 74\nlineTo 74 46\nstroke\n");
  // Along curves Skia measures dash lengths on a coarse flattening, so its dashes drift.
  add("dashes-curve", "strokeStyle #a01010\nlineWidth 3\nlineCap round\nsetLineDash 6 3 1\nlineDashOffset -2\n" +
      "beginPath\narc 40 40 30 0 6.2832 0\nstroke\n");

  // Clipping.
  add("nested-clips", "beginPath\narc 40 40 33 0 6.2832 0\nclip\nsave\n" + `setTransform ${rot(30, 1, 40, 40)}\n` +
      "beginPath\nrect -28 -14 56 28\nclip\nsetTransform 1 0 0 1 0 0\nfillStyle #d07010\nfillRect 0 0 80 80\n" +
      "restore\nfillStyle rgba(0,0,255,0.5)\nfillRect 0 50 80 30\nbeginPath\nrect 0 0 45 80\nclip evenodd\n" +
      "fillStyle #00a000\nfillRect 0 0 80 12\n");
  add("clip-evenodd-image", "imageSmoothingEnabled 0\nbeginPath\n" + star(40, 40, 38) + "clip evenodd\n" +
      "drawImage sprite 4.25 4.25 72 72\n");
  add("clip-source-in", "beginPath\narc 40 40 30 0 6.2832 0\nclip\nglobalCompositeOperation source-in\n" +
      "fillStyle #ffcc00\nbeginPath\nrect 10.5 20 60 30\nfill\n", true);

  // Arcs and ellipses.
  add("arcs", "strokeStyle #204080\nlineWidth 4\nbeginPath\narc 20 20 14 0.3 2.8 0\nstroke\nbeginPath\n" +
      "arc 60 20 14 0.3 2.8 1\nstroke\nlineWidth 2\nbeginPath\narc 20 58 15 -1 8 0\nstroke\nfillStyle #c02060\n" +
      "beginPath\nmoveTo 60 58\narc 60 58 16 -0.5 1.9 0\nclosePath\nfill\n");
  add("ellipses", "fillStyle rgba(20,140,60,0.8)\nbeginPath\nellipse 26 28 22 10 0.6 0 6.2832 0\nfill\n" +
      "strokeStyle #000000\nlineWidth 2.5\nbeginPath\nellipse 56 52 18 9 -0.4 0.5 5.0 1\nstroke\n" +
      "setTransform 1.5 0 0 0.7 0 40\nlineWidth 3\nstrokeStyle #0000c0\nbeginPath\narc 22 30 12 0 6.2832 0\nstroke\n");
  add("arcto-curves", "fillStyle #6a3d9a\nbeginPath\nmoveTo 6 70\nquadraticCurveTo 20 0 40 50\n" +
      "bezierCurveTo 50 80 70 -10 76 60\nlineTo 76 76\nfill\nstrokeStyle #000000\nlineWidth 2\nbeginPath\n" +
      "moveTo 10 10\narcTo 70 10 70 40 14\narcTo 70 70 10 70 8\nstroke\n");

  // Gradients.
  add("linear-gradient", "gradient fill linear 5 10 75 60 0 #ff0000 0.5 rgba(0,255,0,0.5) 1 #0000ff\n" +
      "fillRect 0 0 80 80\n");
  add("linear-gradient-rotated", `setTransform ${rot(35, 1, 40, 40)}\n` +
      "gradient fill linear -20 0 20 0 0.2 #ffffff 0.2 #000000 0.8 #ff8000 1 rgba(0,0,0,0)\nfillRect -60 -60 120 120\n");
  add("radial-concentric", "gradient fill radial 40 40 5 40 40 35 0 #ffff00 1 #0000a0\nfillRect 0 0 80 80\n");
  add("radial-focal", "gradient fill radial 28 30 0 40 40 36 0 #ffffff 0.6 #ff0080 1 rgba(0,0,80,0.5)\n" +
      "fillRect 0 0 80 80\n");
  add("radial-cone", "gradient fill radial 20 40 10 60 40 5 0 #ff0000 1 #0000ff\nfillRect 0 0 80 80\n");
  add("radial-shrinking", "gradient fill radial 40 40 30 46 40 5 0 #00ff00 0.5 #000000 1 #ff00ff\nfillRect 0 0 80 80\n");
  add("gradient-stroke", "gradient stroke linear 0 0 80 0 0 #000000 1 #00c0ff\nlineWidth 6\nlineJoin round\n" +
      "beginPath\n" + star(40, 40, 32) + "stroke\n");

  // Patterns.
  add("pattern-rotated-nearest", "imageSmoothingEnabled 0\n" + `pattern fill tile repeat ${rot(25, 3, 7, 3)}\n` +
      "beginPath\narc 40 40 36 0 6.2832 0\nfill\n");
  add("pattern-rotated-smooth", "imageSmoothingEnabled 1\n" + `pattern fill tile repeat-x ${rot(-40, 2.5, 40, 40)}\n` +
      "fillRect 0 0 80 80\n");

  // Shadows.
  add("shadow-blur", "shadowColor rgba(0,0,80,0.6)\nshadowBlur 8\nshadowOffsetX 5\nshadowOffsetY 4\n" +
      "fillStyle #e0a020\nbeginPath\narc 34 34 20 0 6.2832 0\nfill\n");
  add("shadow-hard", "shadowColor #ff0000\nshadowOffsetX 6\nshadowOffsetY 7\nfillStyle #204060\nfillRect 10 10 40 30\n" +
      `setTransform ${rot(20, 1, 0, 0)}\nstrokeStyle #00a000\nlineWidth 3\nstrokeRect 40 30 20 20\n`);
  add("shadow-small-blur", "shadowColor rgba(0,0,0,0.8)\nshadowBlur 3\nshadowOffsetX -3\nshadowOffsetY 2\n" +
      "strokeStyle #3070ff\nlineWidth 4\nbeginPath\nmoveTo 10 60\nlineTo 40 12\nlineTo 70 60\nstroke\n");
  add("shadow-transformed-image", "shadowColor rgba(40,0,0,0.7)\nshadowBlur 5\nshadowOffsetX 4\nshadowOffsetY 6\n" +
      `setTransform ${rot(15, 2.5, 24, 12)}\ndrawImage sprite 0 0\n`);

  // Alpha, operations and rectangles on a backdrop.
  add("alpha-multiply", "globalAlpha 0.6\nglobalCompositeOperation multiply\nfillStyle #40c0ff\nbeginPath\n" +
      star(40, 42, 36) + "fill\n", true);
  add("destination-in-circle", "globalCompositeOperation destination-in\nfillStyle rgba(0,0,0,0.8)\nbeginPath\n" +
      "arc 40 40 25.5 0 6.2832 0\nfill\n", true);
  add("rects", "fillStyle #ffffff\nfillRect 5.25 5.5 30.5 20.25\nclearRect 20.5 15 40 12.75\nstrokeStyle #000000\n" +
      "lineWidth 2\nstrokeRect 40.5 40.5 30 30\nsetTransform " + rot(10, 1, 0, 0) + "\nclearRect 10 45 20 20\n", true);
  return cases;
}
