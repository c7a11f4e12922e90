// Line icons, inlined as SVG markup. The sheet maps the studio's icon ids to Lucide icons; each
// is imported by name so the bundle carries only the icons listed here, not the whole set.
// Parts add the ids they need to this sheet.
import {
  BookOpen,
  Check,
  CircleAlert,
  Download,
  FolderOpen,
  History,
  Info,
  LoaderCircle,
  Moon,
  Plus,
  Redo2,
  Save,
  Settings,
  Trash2,
  TriangleAlert,
  Undo2,
  X,
} from "lucide-static";
import { type Markup, trustedMarkup } from "./util";

const SHEET: Record<string, string> = {
  add: Plus,
  busy: LoaderCircle,
  close: X,
  delete: Trash2,
  error: CircleAlert,
  export: Download,
  help: BookOpen,
  history: History,
  info: Info,
  moon: Moon,
  ok: Check,
  open: FolderOpen,
  redo: Redo2,
  save: Save,
  settings: Settings,
  undo: Undo2,
  warning: TriangleAlert,
};

const cache = new Map<string, Markup>();

/** The icon's SVG markup (class "icon"), or empty markup for an id the sheet does not hold. */
export function icon(id: string): Markup {
  let m = cache.get(id);
  if (!m) {
    const svg = SHEET[id];
    if (svg === undefined) return trustedMarkup("");
    // Lucide's files are pretty-printed; one line keeps the markup small in the page.
    m = trustedMarkup(svg.trim().replace(/\s*\n\s*/g, " ").replace('class="lucide', 'class="icon lucide'));
    cache.set(id, m);
  }
  return m;
}

/** The ids the sheet holds. */
export const ICON_IDS: readonly string[] = Object.keys(SHEET);
