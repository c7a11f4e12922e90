// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { saveBlob } from "./save";

afterEach(() => {
  delete window.desktop;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("saveBlob", () => {
  it("hands the bytes to the desktop host when it has a bridge, and yields the path it wrote", async () => {
    const saveAs = vi.fn(async () => "/home/u/art.png");
    window.desktop = { saveAs };
    const create = vi.spyOn(URL, "createObjectURL");
    expect(await saveBlob(new Blob([new Uint8Array([1, 2, 3])]), "art.png")).toBe("/home/u/art.png");
    expect(saveAs).toHaveBeenCalledWith("art.png", new Uint8Array([1, 2, 3]));
    expect(create).not.toHaveBeenCalled();
  });

  it("otherwise downloads through a link named after the file and releases the address 30 s later", async () => {
    vi.useFakeTimers();
    const create = vi.spyOn(URL, "createObjectURL").mockReturnValue("blob:x/1");
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    const clicks: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this);
    });

    expect(await saveBlob(new Uint8Array([9, 8]), "Moth & <Moon>.gpell")).toBeUndefined();
    const blob = create.mock.calls[0]?.[0] as Blob;
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(new Uint8Array([9, 8]));
    expect(clicks).toHaveLength(1);
    expect(clicks[0]?.download).toBe("Moth & <Moon>.gpell");
    expect(clicks[0]?.href).toBe("blob:x/1");
    expect(document.querySelector("a")).toBeNull();

    vi.advanceTimersByTime(29999);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith("blob:x/1");
  });
});
