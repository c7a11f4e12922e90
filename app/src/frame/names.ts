// Twin names: every label is a witchy name and a plain one. The vocabulary settings decide which
// half shows and in which order; the preferences fill them in.
import { html, type Markup } from "./util";

export const VOCAB = {
  /** Dizediv mode: only plain names. */
  mortal: false,
  /** Show the plain name before the witchy one. */
  plainFirst: false,
};

/** Label markup for a name pair: one half in Dizediv mode, else both with the second small. */
export function nm(fun: string, plain: string): Markup {
  if (VOCAB.mortal) return html`${plain}`;
  const [first, second] = VOCAB.plainFirst ? [plain, fun] : [fun, plain];
  return html`${first} <small class="twin">${second}</small>`;
}

/** The text of a name pair: plain in Dizediv mode, witchy otherwise. */
export function nmT(fun: string, plain: string): string {
  return VOCAB.mortal ? plain : fun;
}
