// The page's side of the brush library: hands the stored settings and personal material to the
// engine at start-up, and stores what the engine's brush operations change.
import type { BrushRecord, Engine, Outcome, TipPixels } from "../engine";
import { IDB, log, uid } from "../frame";
import { KIN, saveKIN } from "./kin";
import {
  forgetImage,
  forgetMyBrush,
  type ImageKind,
  keepImage,
  loadMyMaterial,
  saveMyBrush,
  saveMyBrushSoon,
  type StoredBrush,
} from "./mine";
import { forgetPreview } from "./previews";

/** The storable form of a personal brush: every field but `builtin`. */
export function brushDefForSave(b: BrushRecord | Record<string, unknown>): StoredBrush["def"] {
  const { builtin: _builtin, ...def } = b as BrushRecord;
  return def as StoredBrush["def"];
}

/** KIN's brush records as the engine holds them after a change (normalised). */
function takeSettings(engine: Engine): void {
  const { brushFor, over } = engine.brushSettings();
  KIN.brushFor = brushFor;
  KIN.over = over;
}

/** Start-up: the tools' brushes and the overrides from KIN, then the personal material. */
export async function startBrushes(engine: Engine): Promise<void> {
  engine.setBrushSettings({ brushFor: KIN.brushFor, over: KIN.over });
  takeSettings(engine);
  await loadMyBrushes(engine);
}

/**
 * The stored tips, grains and personal brushes, handed to the engine (which emits `kbrushes`). A
 * picture that cannot be decoded is skipped (brushes using it fall back); a brush stored under an
 * id that is not a personal one gets a fresh id and is stored again under it.
 */
export async function loadMyBrushes(engine: Engine): Promise<void> {
  const stored = await loadMyMaterial();
  for (const [kind, list] of [
    ["tip", stored.tips],
    ["grain", stored.grains],
  ] as const) {
    for (const { id, png } of list) {
      const added = engine.addBrushImage(kind, id, png);
      if (!added.ok) log(`A stored ${kind} could not be read: ${added.error}`);
    }
  }
  const ids = engine.loadMyBrushes(
    stored.brushes.map((b) => b.def),
    stored.brushes.map(() => uid()),
  );
  ids.forEach((id, i) => {
    const entry = stored.brushes[i];
    if (!id || !entry || entry.def.id === id) return;
    const record = engine.brushById(id);
    if (!record) return;
    void saveMyBrush(brushDefForSave(record));
    IDB.del("kv", entry.key).catch((err: unknown) => log(`Could not remove brush: ${String(err)}`));
  });
}

/** Changes one field of a brush and stores the change: an override in KIN, or the personal brush. */
export function setBrushProp(engine: Engine, id: string, field: string, value: unknown): Outcome<void> {
  const change = engine.setBrushProp(id, field, value);
  if (!change.ok) return change;
  forgetPreview(id);
  if (change.value.builtin) {
    KIN.over = { ...KIN.over, [id]: change.value.record };
    saveKIN();
  } else {
    saveMyBrushSoon(brushDefForSave(change.value.record));
  }
  return { ok: true, value: undefined };
}

/** Drops a built-in's override, restoring every built-in value. */
export function resetBrush(engine: Engine, id: string): Outcome<void> {
  const done = engine.resetBrush(id);
  if (!done.ok) return done;
  forgetPreview(id);
  const { [id]: _gone, ...rest } = KIN.over;
  KIN.over = rest;
  saveKIN();
  return done;
}

/** A new personal brush from a definition (an import, a duplicate), stored at once. */
export function addMyBrush(engine: Engine, def: Record<string, unknown>): Outcome<BrushRecord> {
  const made = engine.addMyBrush(def, uid(), Date.now());
  if (made.ok) void saveMyBrush(brushDefForSave(made.value));
  return made;
}

/** Deletes a personal brush, its tips that nothing else uses, and tools' choices of it. */
export function deleteMyBrush(engine: Engine, id: string): Outcome<void> {
  const done = engine.deleteMyBrush(id);
  if (!done.ok) return done;
  forgetPreview(id);
  void forgetMyBrush(id);
  for (const tip of done.value.droppedTips) void forgetImage("tip", tip);
  takeSettings(engine);
  saveKIN();
  return { ok: true, value: undefined };
}

function newImage(engine: Engine, kind: ImageKind, mask: TipPixels): Outcome<string> {
  const id = uid();
  const made = engine.newBrushImage(kind, id, mask.pixels, mask.width, mask.height);
  if (!made.ok) return made;
  keepImage(kind, id, made.value.png);
  return { ok: true, value: made.value.id };
}

/** A new personal tip from mask pixels (see Engine.maskFromImage); yields its "my:" id. */
export const newTip = (engine: Engine, mask: TipPixels): Outcome<string> => newImage(engine, "tip", mask);

/** A new personal grain from mask pixels; yields its "my:" id. Stored in the background. */
export const newGrain = (engine: Engine, mask: TipPixels): Outcome<string> => newImage(engine, "grain", mask);
