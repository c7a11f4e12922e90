// The adjustment dialog ("Elixirs"): the elixir's sliders, or for the looks a grid of the layer
// as each look would leave it with a strength to scale the chosen one; previewed live, brewed
// into the layer as one history step named after the elixir.
import type { AdjTables, AdjValues, ElixirSpec, Engine, LookSpec } from "../engine";
import type { DocRef } from "../frame/bus";
import { rangeRow } from "../frame/dialog";
import { nm } from "../frame/names";
import { h } from "../frame/util";
import { type PreviewForm, previewDialog } from "./preview_dialog";
import { isNeutral, lookValues, startValues } from "./values";

/** Side of the square a look's thumbnail is fitted into, in CSS pixels. */
const LOOK_THUMB = 110;

/** An elixir's controls and the values they set now. */
interface ElixirControls {
  controls: Node[];
  values(): AdjValues;
}

/** Opens the elixir's dialog on the document's active layer; resolves once it has closed. */
export function dlgElixir(engine: Engine, tables: AdjTables, doc: DocRef, elixir: ElixirSpec): Promise<void> {
  return previewDialog({
    doc,
    title: nm(elixir.name, elixir.plain),
    confirm: "Brew it",
    busyText: "Brewing…",
    form: (changed): PreviewForm => {
      const { controls, values } =
        elixir.key === "looks"
          ? looksControls(engine, tables, elixir, doc, changed)
          : sliderControls(tables, elixir, changed);
      return {
        controls,
        showAtOnce: !isNeutral(values(), tables.neutral),
        preview: () => engine.adjPreview(doc.id, values()),
        apply: () => engine.adjApply(doc.id, values(), elixir.name),
      };
    },
  });
}

/** One row per slider of the elixir, from neutral values overridden by the sliders' starts. */
function sliderControls(tables: AdjTables, elixir: ElixirSpec, changed: () => void): ElixirControls {
  const values = startValues(tables.neutral, elixir.sliders);
  const rows = elixir.sliders.map((s) =>
    rangeRow({
      label: s.label,
      min: s.min,
      max: s.max,
      step: s.step,
      value: Number(values[s.key]),
      onInput: (v) => {
        values[s.key] = v;
        changed();
      },
    }),
  );
  return { controls: rows.map((r) => r.row), values: () => ({ ...values }) };
}

/** The layer as the look would leave it, fitted into the thumbnail square; blank when refused. */
function lookThumb(engine: Engine, doc: DocRef, look: LookSpec): HTMLCanvasElement {
  const canvas = h("canvas.look-thumb", { width: LOOK_THUMB, height: LOOK_THUMB }) as HTMLCanvasElement;
  const made = engine.adjLookThumb(doc.id, look.key, 100, LOOK_THUMB);
  if (!made.ok || made.value.width * made.value.height === 0) return canvas;
  const { pixels, width, height } = made.value;
  canvas.width = width;
  canvas.height = height;
  canvas.getContext("2d")?.putImageData(new ImageData(pixels, width, height), 0, 0);
  return canvas;
}

/**
 * The looks grid and the strength (the elixir's one slider). Choosing a look marks it and starts
 * it at the strength's starting value (full strength); the strength then scales the chosen look.
 * Until one is chosen the values stay neutral.
 */
function looksControls(
  engine: Engine,
  tables: AdjTables,
  elixir: ElixirSpec,
  doc: DocRef,
  changed: () => void,
): ElixirControls {
  let chosen: LookSpec | null = null;
  const spec = elixir.sliders[0];
  if (!spec) throw new Error("The looks came without their strength slider.");
  const strength = rangeRow({
    label: spec.label,
    min: spec.min,
    max: spec.max,
    step: spec.step,
    value: spec.start,
    suffix: "%",
    onInput: () => chosen && changed(),
  });
  const buttons = tables.looks.map((look) => {
    const button = h(
      "button.look",
      { type: "button", "aria-pressed": "false" },
      h("span.look-thumb-box", null, lookThumb(engine, doc, look)),
      h("span.look-name", { text: look.name }),
    );
    button.addEventListener("click", () => {
      chosen = look;
      for (const b of buttons) b.setAttribute("aria-pressed", String(b === button));
      strength.set(spec.start);
      changed();
    });
    return button;
  });
  return {
    controls: [h("div.looks-grid", { role: "group", "aria-label": "Looks" }, buttons), strength.row],
    values: () => (chosen ? lookValues(tables.neutral, chosen, strength.get()) : { ...tables.neutral }),
  };
}
