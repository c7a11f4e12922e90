// Project files (".gpell"): Save and Save As through the browser's save-file picker (the handle is
// kept, so the next Save writes over the same file) or, where there is none, as a downloaded copy;
// opening them through the open picker, a file input or a drop. The engine builds and reads the
// archives; this module only moves bytes between it and files.
import { Hooks } from "../frame/app";
import type { DocRef } from "../frame/bus";
import { C } from "../frame/commands";
import type { Engine } from "../engine";
import { FAIL_MS } from "../frame/commands";
import { openDoc, theEngine, whenEngine } from "../frame/docs";
import { PROJECT_EXT } from "../frame/drop";
import { busyWhile, log, toast } from "../frame/messages";
import { saveBlob } from "../frame/save";
import { fmtBytes } from "../frame/util";

export const BINDING_TEXT = "Binding the scroll…";
export const COPY_MS = 7000;
/** How long the note that a file is being written may stay; the outcome's message replaces it. */
export const WRITING_MS = 60000;
export const copySaved = (name: string): string =>
  `A copy came down: ${name}. This browser cannot write over a file, so Save and Save As both hand you a fresh copy — open that copy to carry on from it.`;
export const saved = (name: string): string => `Scroll bound and saved: ${name}`;

/** The parts of the File System Access interface used here (not in TypeScript's DOM library). */
interface SavePickerOptions {
  suggestedName?: string;
  types?: { description: string; accept: Record<string, string[]> }[];
}
interface PickerWindow {
  showSaveFilePicker?(options?: SavePickerOptions): Promise<FileSystemFileHandle>;
  showOpenFilePicker?(options?: { multiple?: boolean; types?: SavePickerOptions["types"] }): Promise<FileSystemFileHandle[]>;
}
const picker = (): PickerWindow => window as unknown as PickerWindow;

const FILE_TYPES = [{ description: "Tarnel scroll", accept: { "application/zip": [`.${PROJECT_EXT}`] } }];

/** The file each document was last saved to through the picker; in memory only. */
const handles = new Map<string, FileSystemFileHandle>();

const stem = (name: string): string => name.replace(/\.[^.]*$/, "");

function isAbort(err: unknown): boolean {
  return err instanceof DOMException && err.name === "AbortError";
}

/**
 * Writes through the handle. The browser writes into a temporary file and puts it in place only
 * when the stream closes, so a failed write leaves the previous file as it was.
 */
async function writeThrough(handle: FileSystemFileHandle, bytes: Uint8Array): Promise<void> {
  const stream = await handle.createWritable();
  try {
    await stream.write(bytes as Uint8Array<ArrayBuffer>);
    await stream.close();
  } catch (err) {
    await stream.abort().catch(() => {});
    throw err;
  }
}

/**
 * The save under way for each document. The next one waits for it, so the files are written in
 * the order the saves began and an older archive never lands after a newer one.
 */
const pending = new Map<string, Promise<boolean>>();

/**
 * Saves the document as a project; true once written, false when the user cancelled the picker.
 * Failures to build the archive are thrown (the command layer shows them) before anything is
 * written. A save asked for while another of the same document is still writing waits for it.
 */
export function saveProject(doc: DocRef, saveAs = false): Promise<boolean> {
  const before = pending.get(doc.id);
  const run = (before ? before.catch(() => false) : Promise.resolve(false)).then(() => save(doc, saveAs));
  pending.set(doc.id, run);
  const settle = (): void => {
    if (pending.get(doc.id) === run) pending.delete(doc.id);
  };
  run.then(settle, settle);
  return run;
}

async function save(doc: DocRef, saveAs: boolean): Promise<boolean> {
  const engine = theEngine();
  // Only building the archive happens under the busy overlay, where nothing can change the
  // document. Writing a large file can take seconds; the studio stays usable meanwhile, and the
  // token tells the engine whether the document still matches the file once it is written.
  const built = await busyWhile(BINDING_TEXT, () => engine.projectBytes(doc.id));
  if (!built.ok) throw new Error(built.error);
  const { bytes, token } = built.value;
  let name = built.value.name;
  let copy = false;
  const showSave = picker().showSaveFilePicker;
  let written = false;
  if (showSave) {
    try {
      let handle = saveAs ? undefined : handles.get(doc.id);
      handle ??= await showSave.call(window, { suggestedName: name, types: FILE_TYPES });
      toast(BINDING_TEXT, WRITING_MS);
      await writeThrough(handle, bytes);
      handles.set(doc.id, handle);
      name = handle.name;
      written = true;
    } catch (err) {
      if (isAbort(err)) return false;
      log(`Saving through the file picker failed, a copy comes down instead: ${String(err)}`);
    }
  }
  if (!written) {
    await saveBlob(bytes, name);
    copy = true;
  }
  const clean = engine.markSaved(doc.id, token, copy ? undefined : stem(name));
  if (!clean) log(`${name} was written as the scroll stood when saving began; changes made since are not in it`);
  if (copy) {
    // A downloaded copy may never be opened again: the recovery copy stays.
    toast(copySaved(name), COPY_MS);
    log(`Saved ${name} (${fmtBytes(bytes.length)}) as a downloaded copy`);
  } else {
    // The recovery copy holds what the file does not when the document changed meanwhile.
    if (clean) Hooks.dropRecovery?.(doc);
    // The tab stays marked unsaved: say why where the user is looking.
    toast(clean ? saved(name) : savedBehind(name));
    log(`Saved ${name} (${fmtBytes(bytes.length)})`);
  }
  return true;
}

/** A save that finished after the document changed: the file holds the scroll as it stood. */
export const savedBehind = (name: string): string =>
  `${saved(name)}. Changes made while it was written are not in it yet.`;
export const couldNotOpen = (name: string, reason: string): string => `Could not open ${name}: ${reason}`;
const notAProject = `only scrolls (.${PROJECT_EXT}) open here so far`;
export const engineStopped = (left: number): string =>
  `The engine stopped working, so ${left === 1 ? "1 more file was" : `${left} more files were`} not opened; reload the studio.`;

/** At most this many failures are listed in the toast; the message log keeps every one. */
export const LISTED_FAILURES = 8;
/** Reading time the failure toast adds for each line after the first. */
export const LINE_MS = 2500;

/** A file to open: one already in hand (a drop, the recent list) or a picked handle still to read. */
export type Openable = File | Pick<FileSystemFileHandle, "name" | "getFile">;

/**
 * A WebAssembly trap (an allocation that ran out of memory, a failed check) aborts the module:
 * every later call into it fails the same way, so a batch stops at the first one.
 */
function engineAborted(err: unknown): boolean {
  return typeof WebAssembly !== "undefined" && err instanceof WebAssembly.RuntimeError;
}

/** Opens one file as a document; the user-facing failure, or null once it is open. */
async function openOne(engine: Engine, entry: Openable): Promise<string | null> {
  if (!entry.name.toLowerCase().endsWith(`.${PROJECT_EXT}`)) return couldNotOpen(entry.name, notAProject);
  let opened: ReturnType<Engine["openProject"]>;
  try {
    const file = entry instanceof File ? entry : await entry.getFile();
    opened = engine.openProject(new Uint8Array(await file.arrayBuffer()), entry.name);
  } catch (err) {
    // An aborted engine is the batch's business: the files after this one cannot open either.
    if (engineAborted(err)) throw err;
    return couldNotOpen(entry.name, err instanceof Error ? err.message : String(err));
  }
  // The engine's refusal already reads "Could not open {file name}: {reason}".
  if (!opened.ok) return opened.error;
  openDoc({ id: opened.value.id }, "Opened");
  return null;
}

/**
 * Opens files as documents, one after another, once the engine has loaded. Each file that fails
 * is reported by name and the rest still open; the failures so far are listed together, since a
 * toast replaces the one before it. A file whose opening aborts the engine ends the batch.
 */
export async function openFiles(entries: readonly Openable[]): Promise<void> {
  const engine = await whenEngine().catch((err: unknown) => (err instanceof Error ? err : new Error(String(err))));
  const failures: string[] = [];
  const fail = (failure: string): void => {
    failures.push(failure);
    log(failure);
    showFailures(failures);
  };
  for (const [i, entry] of entries.entries()) {
    if (engine instanceof Error) {
      fail(couldNotOpen(entry.name, engine.message));
      continue;
    }
    try {
      const failure = await openOne(engine, entry);
      if (failure !== null) fail(failure);
    } catch (err) {
      const reason = err instanceof Error ? err.message : String(err);
      if (!engineAborted(err)) {
        fail(couldNotOpen(entry.name, reason));
        continue;
      }
      fail(couldNotOpen(entry.name, `the engine stopped working (${reason})`));
      const left = entries.length - i - 1;
      if (left > 0) fail(engineStopped(left));
      return;
    }
  }
}

/** One toast, one line per failure, shown longer the more lines it has. */
function showFailures(failures: readonly string[]): void {
  const lines = failures.slice(0, LISTED_FAILURES);
  const more = failures.length - lines.length;
  if (more > 0) lines.push(`…and ${more} more, listed in the message log.`);
  toast(lines.join("\n"), FAIL_MS + LINE_MS * (lines.length - 1));
}

/**
 * Asks for files to open: the open picker where there is one, otherwise a file input. Picked
 * files are read one by one as they open, so one that cannot be read fails alone.
 */
async function pickFiles(): Promise<Openable[]> {
  const showOpen = picker().showOpenFilePicker;
  if (showOpen) {
    try {
      return await showOpen.call(window, { multiple: true, types: FILE_TYPES });
    } catch (err) {
      if (isAbort(err)) return [];
      throw err;
    }
  }
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = true;
    input.accept = `.${PROJECT_EXT}`;
    input.addEventListener("change", () => resolve([...(input.files ?? [])]));
    input.addEventListener("cancel", () => resolve([]));
    input.click();
  });
}

/** Registers Save, Save As and Open, and the hooks the frame saves and opens through. */
export function installProjectFiles(): void {
  C("file.save", "Bind the Scroll", "Save project (.gpell)", "Ctrl+S", (doc) => doc && saveProject(doc));
  C("file.saveas", "Bind as…", "Save project as", "Ctrl+Shift+S", (doc) => doc && saveProject(doc, true));
  C("file.open", "Open a Scroll…", "Open", "Ctrl+O", async () => openFiles(await pickFiles()), { doc: false });
  Hooks.saveProject = (doc) => saveProject(doc);
  Hooks.openFiles = (files) => void openFiles(files);
}
