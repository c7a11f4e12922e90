// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Engine } from "../engine";
import { Hooks } from "../frame/app";
import { useEngine } from "../frame/docs";
import * as messages from "../frame/messages";
import * as save from "../frame/save";
import { BINDING_TEXT, copySaved, saved, savedBehind, saveProject } from "./io";

const bytes = new Uint8Array([80, 75, 5, 6]);

// Handles are remembered per document for the page's life, so each test saves its own document.

/** An engine that builds a fixed archive and records what the save did to the document. */
function fakeEngine() {
  const engine = {
    projectBytes: vi.fn(() => ({ ok: true, value: { bytes, name: "Moth.gpell", token: 7 } })),
    markSaved: vi.fn(() => true),
  };
  useEngine(engine as unknown as Engine);
  return engine;
}

/** A file handle whose writable stream records the bytes, or fails on write, or waits for `gate`. */
function fakeHandle(name: string, failWrite = false, gate?: Promise<void>) {
  const stream = {
    written: [] as Uint8Array[],
    closed: false,
    aborted: false,
    write: vi.fn(async (b: Uint8Array) => {
      if (failWrite) throw new DOMException("disk full", "QuotaExceededError");
      await gate;
      stream.written.push(b);
    }),
    close: vi.fn(async () => {
      stream.closed = true;
    }),
    abort: vi.fn(async () => {
      stream.aborted = true;
    }),
  };
  return { name, stream, createWritable: vi.fn(async () => stream) };
}

type PickerWindow = { showSaveFilePicker?: unknown };

let toasts: string[];
beforeEach(() => {
  toasts = [];
  vi.spyOn(messages, "toast").mockImplementation((m) => void toasts.push(String(m)));
  Hooks.dropRecovery = vi.fn();
});
afterEach(() => {
  delete (window as PickerWindow).showSaveFilePicker;
  delete Hooks.dropRecovery;
  vi.restoreAllMocks();
});

describe("saveProject", () => {
  it("asks for a place once, then Save writes over the same file and Save As asks again", async () => {
    const doc = { id: "D1" };
    const engine = fakeEngine();
    const first = fakeHandle("Moth final.gpell");
    const second = fakeHandle("Other.gpell");
    const pick = vi.fn().mockResolvedValueOnce(first).mockResolvedValueOnce(second);
    (window as PickerWindow).showSaveFilePicker = pick;

    expect(await saveProject(doc)).toBe(true);
    expect(pick).toHaveBeenCalledWith(expect.objectContaining({ suggestedName: "Moth.gpell" }));
    expect(first.stream.written).toEqual([bytes]);
    expect(first.stream.closed).toBe(true);
    expect(engine.markSaved).toHaveBeenLastCalledWith("D1", 7, "Moth final");
    // The note that the file is being written, then the outcome in its place.
    expect(toasts).toEqual([BINDING_TEXT, saved("Moth final.gpell")]);
    expect(Hooks.dropRecovery).toHaveBeenCalledWith(doc);

    expect(await saveProject(doc)).toBe(true);
    expect(pick).toHaveBeenCalledTimes(1);
    expect(first.stream.written).toHaveLength(2);

    expect(await saveProject(doc, true)).toBe(true);
    expect(pick).toHaveBeenCalledTimes(2);
    expect(second.stream.written).toEqual([bytes]);
  });

  it("changes nothing when the picker is cancelled", async () => {
    const doc = { id: "D2" };
    const engine = fakeEngine();
    (window as PickerWindow).showSaveFilePicker = vi.fn().mockRejectedValue(new DOMException("no", "AbortError"));
    const download = vi.spyOn(save, "saveBlob");
    expect(await saveProject(doc)).toBe(false);
    expect(engine.markSaved).not.toHaveBeenCalled();
    expect(download).not.toHaveBeenCalled();
    expect(toasts).toEqual([]);
  });

  it("abandons a failed write, leaving the old file, and hands over a copy that keeps the recovery copy", async () => {
    const doc = { id: "D3" };
    const engine = fakeEngine();
    const handle = fakeHandle("Moth.gpell", true);
    (window as PickerWindow).showSaveFilePicker = vi.fn().mockResolvedValue(handle);
    const download = vi.spyOn(save, "saveBlob").mockResolvedValue(undefined);
    expect(await saveProject(doc)).toBe(true);
    expect(handle.stream.aborted).toBe(true);
    expect(handle.stream.closed).toBe(false);
    expect(download).toHaveBeenCalledWith(bytes, "Moth.gpell");
    expect(engine.markSaved).toHaveBeenCalledWith("D3", 7, undefined);
    expect(toasts).toEqual([BINDING_TEXT, copySaved("Moth.gpell")]);
    expect(Hooks.dropRecovery).not.toHaveBeenCalled();
  });

  it("builds under the busy overlay and writes without it; a change meanwhile keeps the document unsaved", async () => {
    const doc = { id: "D5" };
    const engine = fakeEngine();
    const overlaid: boolean[] = [];
    engine.projectBytes.mockImplementation(() => {
      overlaid.push(messages.isBusy());
      return { ok: true, value: { bytes, name: "Moth.gpell", token: 7 } };
    });
    let release = (): void => {};
    const gate = new Promise<void>((r) => (release = r));
    const handle = fakeHandle("Moth.gpell", false, gate);
    (window as PickerWindow).showSaveFilePicker = vi.fn().mockResolvedValue(handle);
    const saving = saveProject(doc);
    await vi.waitFor(() => expect(handle.stream.write).toHaveBeenCalled());
    expect(overlaid).toEqual([true]);
    expect(messages.isBusy()).toBe(false);
    expect(engine.markSaved).not.toHaveBeenCalled();

    engine.markSaved.mockReturnValue(false); // the engine saw a change after the token
    release();
    expect(await saving).toBe(true);
    expect(engine.markSaved).toHaveBeenCalledWith("D5", 7, "Moth");
    expect(Hooks.dropRecovery).not.toHaveBeenCalled();
    expect(toasts.at(-1)).toBe(savedBehind("Moth.gpell"));
  });

  it("makes a second save of the same document wait until the first is written", async () => {
    const doc = { id: "D6" };
    const engine = fakeEngine();
    let release = (): void => {};
    const gate = new Promise<void>((r) => (release = r));
    const handle = fakeHandle("Moth.gpell", false, gate);
    (window as PickerWindow).showSaveFilePicker = vi.fn().mockResolvedValue(handle);
    const first = saveProject(doc);
    await vi.waitFor(() => expect(handle.stream.write).toHaveBeenCalledTimes(1));
    const second = saveProject(doc);
    await new Promise((r) => setTimeout(r, 60));
    expect(engine.projectBytes).toHaveBeenCalledTimes(1);
    release();
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    expect(engine.projectBytes).toHaveBeenCalledTimes(2);
    expect(handle.stream.written).toHaveLength(2);
  });

  it("refuses before writing anything when the archive cannot be built", async () => {
    const doc = { id: "D4" };
    const engine = fakeEngine();
    engine.projectBytes.mockReturnValue({ ok: false, error: "encode failed" } as never);
    const pick = vi.fn();
    (window as PickerWindow).showSaveFilePicker = pick;
    await expect(saveProject(doc)).rejects.toThrow("encode failed");
    expect(pick).not.toHaveBeenCalled();
    expect(engine.markSaved).not.toHaveBeenCalled();
  });
});
