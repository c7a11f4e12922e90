// The filter dialog ("Hexes"): the filter's sliders at their defaults, previewed live at full size
// and cast into the layer as one history step named after the filter.
import type { ElixirSpec, Engine } from "../engine";
import type { DocRef } from "../frame/bus";
import { rangeRow } from "../frame/dialog";
import { nm } from "../frame/names";
import { previewDialog } from "./preview_dialog";
import { freshSeed, startParams } from "./values";

/**
 * One seed for the whole dialog: noise keeps its grain while the sliders move (only the amount
 * changes how strong it is), and what is cast is the grain the preview showed. Each opening
 * draws a new one, so casting twice does not lay the same grain twice.
 */
export function dlgHex(engine: Engine, doc: DocRef, hex: ElixirSpec): Promise<void> {
  const seed = freshSeed();
  return previewDialog({
    doc,
    title: nm(hex.name, hex.plain),
    confirm: "Cast",
    busyText: "Casting…",
    form: (changed) => {
      const params = startParams(hex.sliders);
      const rows = hex.sliders.map((s) =>
        rangeRow({
          label: s.label,
          min: s.min,
          max: s.max,
          step: s.step,
          value: s.start,
          onInput: (v) => {
            params[s.key] = v;
            changed();
          },
        }),
      );
      return {
        controls: rows.map((r) => r.row),
        showAtOnce: true,
        preview: () => engine.hexPreview(doc.id, hex.key, { ...params }, seed),
        apply: () => engine.hexApply(doc.id, hex.key, { ...params }, seed, hex.name),
      };
    },
  });
}
