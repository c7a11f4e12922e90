// The Adjustments and Filter menus' commands: one per elixir and hex of the engine's tables (named
// from them, so the page keeps no copy of a name, range or step), each opening its dialog; and
// the two one-click adjustments, invert and desaturate, applied at once.
import type { AdjValues, Engine } from "../engine";
import type { DocRef } from "../frame/bus";
import { C } from "../frame/commands";
import { buildMenus } from "../frame/menus";
import { toast } from "../frame/messages";
import { dlgElixir } from "./elixir";
import { dlgHex } from "./hex";
import { installPreviewDialogs } from "./preview_dialog";

/** The elixirs with a shortcut of their own. */
const ELIXIR_KEYS: Readonly<Record<string, string>> = { hue: "Ctrl+U", levels: "Ctrl+L" };

/** The one-click adjustments: id, names (the witchy one is also the history step), key, values. */
const QUICK: readonly [id: string, fun: string, plain: string, key: string, values: AdjValues][] = [
  ["adj.invert", "Mirror Realm", "Invert colors", "Ctrl+I", { invert: true }],
  ["adj.desat", "Ashen", "Desaturate", "Ctrl+Shift+U", { gray: true }],
];

/** Applies adjustment values to the document's active layer at once, as one history step `label`. */
export function quickElixir(engine: Engine, doc: DocRef, values: AdjValues, label: string): void {
  const applied = engine.adjApply(doc.id, values, label);
  if (!applied.ok) toast(applied.error);
  else if (applied.value.notice) toast(applied.value.notice);
}

/** Registers the adjustment and filter commands and the dialogs they open. */
export function installElixirs(engine: Engine): void {
  installPreviewDialogs(engine);
  const tables = engine.adjTables();
  for (const elixir of tables.elixirs) {
    C(`adj.${elixir.key}`, `${elixir.name}…`, elixir.plain, ELIXIR_KEYS[elixir.key] ?? "", (doc) =>
      doc ? dlgElixir(engine, tables, doc, elixir) : undefined,
    );
  }
  for (const [id, fun, plain, key, values] of QUICK) {
    C(id, fun, plain, key, (doc) => doc && quickElixir(engine, doc, values, fun));
  }
  for (const hex of tables.hexes) {
    C(`hex.${hex.key}`, `${hex.name}…`, hex.plain, "", (doc) => (doc ? dlgHex(engine, doc, hex) : undefined));
  }
  // The menu bar was built before the engine loaded, when these menus had nothing to offer.
  buildMenus();
}
