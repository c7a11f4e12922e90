// The picture on screen: the engine's composite held as tiles (WebGL2 textures, or canvases where
// WebGL2 is missing), refreshed from the engine's memory one 64-row band at a time for the
// rectangle that changed, and drawn with the view transform. Panning, zooming and rotating only
// draw the tiles again; they never composite or upload.
import type { RectRecord } from "../engine";

/** Rows in one band of the engine's composite. */
export const BAND_ROWS = 64;
/** Largest tile side; smaller where the graphics card's texture limit is smaller. */
const TILE_MAX = 4096;

/** Device-pixel affine transform from document pixels, in `setTransform` order (a, b, c, d, e, f). */
export type Affine = [number, number, number, number, number, number];

/** Gives band `i` of the composite (packed rows of the document's width), or null when none. */
export type BandSource = (i: number) => Uint8Array | null;

export interface Display {
  readonly kind: "webgl2" | "2d";
  /** The document whose pixels the tiles hold, and its size. */
  docId: string | null;
  w: number;
  h: number;
  /** Makes tiles for a document of this size; they hold nothing until uploaded. */
  reset(docId: string, w: number, h: number): void;
  /** Copies the rectangle from the composite's bands into the tiles; false when a band is missing. */
  upload(rect: RectRecord, band: BandSource): boolean;
  /**
   * Draws the tiles through the transform; smoothing below 200 %, low quality while a stroke is
   * in progress. The 2D display draws onto `ctx` (the view surface); WebGL2 onto its own canvas.
   */
  draw(ctx: CanvasRenderingContext2D, m: Affine, smooth: boolean, low: boolean): void;
  /** Shows nothing (no document). */
  clear(): void;
  /** Sizes a display's own canvas to the view's backing store. */
  resize(w: number, h: number): void;
}

interface Tile {
  x: number;
  y: number;
  w: number;
  h: number;
}

function tileGrid(w: number, h: number, side: number): Tile[] {
  const tiles: Tile[] = [];
  for (let y = 0; y < h; y += side)
    for (let x = 0; x < w; x += side) tiles.push({ x, y, w: Math.min(side, w - x), h: Math.min(side, h - y) });
  return tiles;
}

/**
 * Walks the parts of `rect` that each band and tile share: the band's view, its first row, and the
 * tile-relative rectangle. False when a band is missing.
 */
function eachPiece<T extends Tile>(
  rect: RectRecord,
  docW: number,
  docH: number,
  tiles: T[],
  band: BandSource,
  put: (tile: T, data: Uint8Array, bandY: number, x0: number, y0: number, x1: number, y1: number) => void,
): boolean {
  const rx0 = Math.max(0, rect.x);
  const ry0 = Math.max(0, rect.y);
  const rx1 = Math.min(docW, rect.x + rect.w);
  const ry1 = Math.min(docH, rect.y + rect.h);
  if (rx1 <= rx0 || ry1 <= ry0) return true;
  for (let b = Math.floor(ry0 / BAND_ROWS); b * BAND_ROWS < ry1; b++) {
    // The view is taken here and used before the next band is asked for: an engine call may
    // grow its memory and leave an older view detached.
    const data = band(b);
    if (!data) return false;
    const by = b * BAND_ROWS;
    const y0 = Math.max(ry0, by);
    const y1 = Math.min(ry1, by + BAND_ROWS, docH);
    for (const t of tiles) {
      const x0 = Math.max(rx0, t.x);
      const x1 = Math.min(rx1, t.x + t.w);
      const ty0 = Math.max(y0, t.y);
      const ty1 = Math.min(y1, t.y + t.h);
      if (x1 > x0 && ty1 > ty0) put(t, data, by, x0, ty0, x1, ty1);
    }
  }
  return true;
}

// ---- Which display ------------------------------------------------------------------------

export type DisplayKind = Display["kind"];

/**
 * Renderers that draw on the processor while calling themselves WebGL: Chromium without a graphics
 * card offers WebGL2 through SwiftShader, Mesa through llvmpipe or softpipe. Their WebGL2 is far
 * slower than Canvas 2D (8 against 57 frames a second while painting a large picture).
 */
const SOFTWARE_RENDERER = /swiftshader|llvmpipe|softpipe|software/i;

export function isSoftwareRenderer(renderer: string): boolean {
  return SOFTWARE_RENDERER.test(renderer);
}

/**
 * A display named in the page's address (`?display=webgl2` or `?display=2d`): tests and
 * benchmarks keep each path in reach whatever the machine would choose.
 */
export function forcedDisplay(search: string): DisplayKind | null {
  const asked = new URLSearchParams(search).get("display");
  return asked === "webgl2" || asked === "2d" ? asked : null;
}

export interface DisplayChoice {
  kind: DisplayKind;
  /** Why, in the user's words (the status bar's tip). */
  why: string;
}

/** Whether the view should ask for WebGL2 at all (a context costs memory even when unused). */
export function wantsWebgl2(gpuPref: boolean, forced: DisplayKind | null): boolean {
  return forced === "webgl2" || (forced === null && gpuPref);
}

/**
 * Picks the display: WebGL2 when the graphics card preference is on and the platform offers
 * WebGL2 on a real graphics card; Canvas 2D otherwise. `renderer` is null without WebGL2.
 */
export function chooseDisplay(gpuPref: boolean, renderer: string | null, forced: DisplayKind | null): DisplayChoice {
  if (forced === "2d") return { kind: "2d", why: "Canvas 2D, as the page's address asks" };
  if (forced === "webgl2" && renderer !== null) return { kind: "webgl2", why: `WebGL2 (${renderer}), as the page's address asks` };
  if (!gpuPref && forced === null) return { kind: "2d", why: "Canvas 2D: the graphics card is turned off in the settings" };
  if (renderer === null) return { kind: "2d", why: "Canvas 2D: WebGL2 is not available here" };
  if (isSoftwareRenderer(renderer))
    return { kind: "2d", why: `Canvas 2D: WebGL2 here runs on the processor (${renderer}), which is slower` };
  return { kind: "webgl2", why: `WebGL2 on the graphics card (${renderer})` };
}

/** The renderer's own name where the platform tells it, else its public one. */
export function rendererName(gl: WebGL2RenderingContext): string {
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  const name = info ? (gl.getParameter(info.UNMASKED_RENDERER_WEBGL) as unknown) : null;
  return typeof name === "string" && name !== "" ? name : String(gl.getParameter(gl.RENDERER));
}

// ---- Canvas 2D ----------------------------------------------------------------------------

interface CanvasTile extends Tile {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
}

/** Tiles as canvases, drawn onto the view surface with drawImage. */
export function canvasDisplay(side = TILE_MAX): Display {
  let tiles: CanvasTile[] = [];
  const d: Display = {
    kind: "2d",
    docId: null,
    w: 0,
    h: 0,
    reset(docId, w, h) {
      tiles = tileGrid(w, h, side).map((t) => {
        const canvas = document.createElement("canvas");
        canvas.width = t.w;
        canvas.height = t.h;
        return { ...t, canvas, ctx: canvas.getContext("2d") as CanvasRenderingContext2D };
      });
      Object.assign(d, { docId, w, h });
    },
    upload(rect, band) {
      const w = d.w;
      return eachPiece(rect, w, d.h, tiles, band, (t, data, by, x0, y0, x1, y1) => {
        const rows = Math.min(BAND_ROWS, d.h - by);
        // A picture over the band's own memory; putImageData copies just the piece.
        const img = new ImageData(new Uint8ClampedArray(data.buffer as ArrayBuffer, data.byteOffset, w * rows * 4), w, rows);
        t.ctx.putImageData(img, -t.x, by - t.y, x0, y0 - by, x1 - x0, y1 - y0);
      });
    },
    draw(ctx, m, smooth, low) {
      ctx.save();
      ctx.setTransform(...m);
      ctx.imageSmoothingEnabled = smooth;
      ctx.imageSmoothingQuality = low ? "low" : "high";
      for (const t of tiles) ctx.drawImage(t.canvas, t.x, t.y);
      ctx.restore();
    },
    clear() {
      tiles = [];
      Object.assign(d, { docId: null, w: 0, h: 0 });
    },
    resize() {},
  };
  return d;
}

// ---- WebGL2 -------------------------------------------------------------------------------

const VERTEX = `#version 300 es
in vec2 corner;
uniform vec4 tile;      // x, y, w, h in document pixels
uniform mat3 toClip;    // document pixels to clip space
out vec2 uv;
void main() {
  uv = corner;
  vec3 p = toClip * vec3(tile.xy + corner * tile.zw, 1.0);
  gl_Position = vec4(p.xy, 0.0, 1.0);
}`;

const FRAGMENT = `#version 300 es
precision mediump float;
uniform sampler2D picture;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(picture, uv); }`;

interface GlTile extends Tile {
  tex: WebGLTexture;
}

function compile(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader {
  const s = gl.createShader(type) as WebGLShader;
  gl.shaderSource(s, source);
  gl.compileShader(s);
  if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(`shader: ${gl.getShaderInfoLog(s) ?? ""}`);
  return s;
}

/**
 * Tiles as textures on a WebGL2 canvas that lies under the view's overlays. Textures hold
 * premultiplied pixels (converted on upload) so filtering does not darken soft edges; the
 * canvas is composited premultiplied.
 */
export function glDisplay(canvas: HTMLCanvasElement, gl: WebGL2RenderingContext, side = TILE_MAX): Display {
  const prog = gl.createProgram() as WebGLProgram;
  gl.attachShader(prog, compile(gl, gl.VERTEX_SHADER, VERTEX));
  gl.attachShader(prog, compile(gl, gl.FRAGMENT_SHADER, FRAGMENT));
  gl.linkProgram(prog);
  if (!gl.getProgramParameter(prog, gl.LINK_STATUS)) throw new Error(`program: ${gl.getProgramInfoLog(prog) ?? ""}`);
  const quad = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, quad);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
  const vao = gl.createVertexArray();
  gl.bindVertexArray(vao);
  const corner = gl.getAttribLocation(prog, "corner");
  gl.enableVertexAttribArray(corner);
  gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
  const uTile = gl.getUniformLocation(prog, "tile");
  const uClip = gl.getUniformLocation(prog, "toClip");
  const limit = Math.min(side, gl.getParameter(gl.MAX_TEXTURE_SIZE) as number);
  let tiles: GlTile[] = [];

  const drop = (): void => {
    for (const t of tiles) gl.deleteTexture(t.tex);
    tiles = [];
  };
  const clearCanvas = (): void => {
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
  };

  const d: Display = {
    kind: "webgl2",
    docId: null,
    w: 0,
    h: 0,
    reset(docId, w, h) {
      drop();
      tiles = tileGrid(w, h, limit).map((t) => {
        const tex = gl.createTexture() as WebGLTexture;
        gl.bindTexture(gl.TEXTURE_2D, tex);
        gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, t.w, t.h);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
        return { ...t, tex };
      });
      Object.assign(d, { docId, w, h });
    },
    upload(rect, band) {
      gl.pixelStorei(gl.UNPACK_ROW_LENGTH, d.w);
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
      const ok = eachPiece(rect, d.w, d.h, tiles, band, (t, data, by, x0, y0, x1, y1) => {
        gl.bindTexture(gl.TEXTURE_2D, t.tex);
        const offset = ((y0 - by) * d.w + x0) * 4;
        gl.texSubImage2D(gl.TEXTURE_2D, 0, x0 - t.x, y0 - t.y, x1 - x0, y1 - y0, gl.RGBA, gl.UNSIGNED_BYTE, data, offset);
      });
      gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
      return ok;
    },
    draw(_ctx, m, smooth) {
      clearCanvas();
      if (tiles.length === 0) return;
      const [a, b, c, dd, e, f] = m;
      const sx = 2 / canvas.width;
      const sy = -2 / canvas.height;
      // Column-major: device = m · doc, then clip = (device · 2 / size − 1), y flipped.
      const toClip = new Float32Array([a * sx, b * sy, 0, c * sx, dd * sy, 0, e * sx - 1, f * sy + 1, 1]);
      gl.useProgram(prog);
      gl.bindVertexArray(vao);
      gl.uniformMatrix3fv(uClip, false, toClip);
      gl.enable(gl.BLEND);
      gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
      const filter = smooth ? gl.LINEAR : gl.NEAREST;
      for (const t of tiles) {
        gl.bindTexture(gl.TEXTURE_2D, t.tex);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, filter);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter);
        gl.uniform4f(uTile, t.x, t.y, t.w, t.h);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      }
    },
    clear() {
      drop();
      Object.assign(d, { docId: null, w: 0, h: 0 });
      clearCanvas();
    },
    resize(w, h) {
      if (canvas.width !== w) canvas.width = w;
      if (canvas.height !== h) canvas.height = h;
    },
  };
  return d;
}
