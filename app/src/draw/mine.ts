// Personal brushes, tips and grains in the object store, one `kv` entry each:
//   "kinbrush:" + brush id  → {kind: "kinbrush", def, t}
//   "kin-tip:" + image id   → {kind: "kin-tip", blob: PNG}
//   "kin-grain:" + image id → {kind: "kin-grain", blob: PNG}
// Writes wait 400 ms after the last change of their entry and run at once when the page is
// hidden. A brush whose write fails is reported once to the user and stays marked as not kept
// until a later write of it succeeds.
import { IDB, log, toast } from "../frame";
import { cancel, flushWhenHidden, later, runNow } from "./later";

export const BRUSH_PREFIX = "kinbrush:";
export const TIP_PREFIX = "kin-tip:";
export const GRAIN_PREFIX = "kin-grain:";
export const KEEP_MS = 400;

export type ImageKind = "tip" | "grain";

export interface StoredBrush {
  kind: "kinbrush";
  def: Record<string, unknown> & { id: string };
  t: number;
}

interface StoredImage {
  kind: "kin-tip" | "kin-grain";
  blob: Blob;
}

const prefixOf = (kind: ImageKind): string => (kind === "tip" ? TIP_PREFIX : GRAIN_PREFIX);
const reason = (err: unknown): string => (err instanceof Error ? err.message : String(err));

/** Brushes whose last write failed: they work, but will not be there after a restart. */
const unkept = new Set<string>();
let toldUser = false;

/** False while the last write of this brush failed. */
export function isBrushKept(id: string): boolean {
  return !unkept.has(id);
}

async function writeBrush(def: StoredBrush["def"]): Promise<boolean> {
  // A deep copy through JSON: the stored definition is a snapshot, not the live record.
  const value: StoredBrush = { kind: "kinbrush", def: JSON.parse(JSON.stringify(def)) as StoredBrush["def"], t: Date.now() };
  try {
    await IDB.put("kv", value, BRUSH_PREFIX + def.id);
    unkept.delete(def.id);
    if (unkept.size === 0) toldUser = false;
    return true;
  } catch (err) {
    unkept.add(def.id);
    log(`Could not keep brush: ${reason(err)}`);
    if (!toldUser) {
      toldUser = true;
      toast(`Your brush “${String(def.name ?? def.id)}” could not be kept; it works until the studio closes.`);
    }
    return false;
  }
}

/** Stores a personal brush 400 ms after its last change. */
export function saveMyBrushSoon(def: StoredBrush["def"]): void {
  flushWhenHidden();
  later(BRUSH_PREFIX + def.id, KEEP_MS, () => void writeBrush(def));
}

/** Stores a personal brush now (a waiting write of it is replaced). Yields whether it was kept. */
export function saveMyBrush(def: StoredBrush["def"]): Promise<boolean> {
  cancel(BRUSH_PREFIX + def.id);
  return writeBrush(def);
}

/** Removes a personal brush's entry (and any write still waiting for it). */
export async function forgetMyBrush(id: string): Promise<void> {
  cancel(BRUSH_PREFIX + id);
  unkept.delete(id);
  try {
    await IDB.del("kv", BRUSH_PREFIX + id);
  } catch (err) {
    log(`Could not remove brush: ${reason(err)}`);
  }
}

/** Stores a tip or grain picture (PNG bytes) in the background. */
export function keepImage(kind: ImageKind, id: string, png: Uint8Array): void {
  flushWhenHidden();
  const value: StoredImage = { kind: kind === "tip" ? "kin-tip" : "kin-grain", blob: new Blob([new Uint8Array(png)], { type: "image/png" }) };
  later(prefixOf(kind) + id, KEEP_MS, () => {
    IDB.put("kv", value, prefixOf(kind) + id).catch((err: unknown) => log(`Could not keep image: ${reason(err)}`));
  });
}

export async function forgetImage(kind: ImageKind, id: string): Promise<void> {
  cancel(prefixOf(kind) + id);
  try {
    await IDB.del("kv", prefixOf(kind) + id);
  } catch (err) {
    log(`Could not remove image: ${reason(err)}`);
  }
}

/** Runs a waiting write of this brush now. */
export function flushMyBrush(id: string): void {
  runNow(BRUSH_PREFIX + id);
}

export interface StoredMaterial {
  /** Definitions in key order, with the key each was found under. */
  brushes: { key: string; def: Record<string, unknown> }[];
  tips: { id: string; png: Uint8Array }[];
  grains: { id: string; png: Uint8Array }[];
}

async function pngOf(value: unknown): Promise<Uint8Array | null> {
  // Anything blob-like: a record cloned by the store may carry another realm's Blob.
  const blob = (value as { blob?: { arrayBuffer?: unknown } } | null)?.blob;
  if (!blob || typeof blob.arrayBuffer !== "function") return null;
  return new Uint8Array(await (blob as Blob).arrayBuffer());
}

/**
 * Everything stored under the three families. An unreadable store gives empty lists without a
 * message; an entry of the wrong shape is skipped.
 */
export async function loadMyMaterial(): Promise<StoredMaterial> {
  const out: StoredMaterial = { brushes: [], tips: [], grains: [] };
  try {
    const [brushes, tips, grains] = await Promise.all([
      IDB.family(BRUSH_PREFIX),
      IDB.family(TIP_PREFIX),
      IDB.family(GRAIN_PREFIX),
    ]);
    for (const { key, value } of brushes) {
      const v = value as Partial<StoredBrush> | null;
      if (v?.kind === "kinbrush" && v.def && typeof v.def === "object") out.brushes.push({ key, def: v.def });
    }
    for (const [list, into] of [
      [tips, out.tips],
      [grains, out.grains],
    ] as const) {
      for (const { key, value } of list) {
        const png = await pngOf(value);
        if (png) into.push({ id: key.slice(key.indexOf(":") + 1), png });
      }
    }
  } catch {
    return { brushes: [], tips: [], grains: [] };
  }
  return out;
}
