// Handing a finished file to the user.

/** File contents in any of the forms the page produces them. */
export type SaveBytes = Blob | Uint8Array | ArrayBuffer;

/** Revoke a download's object address this long after the click, once the browser has it. */
export const REVOKE_MS = 30000;

/**
 * Saves bytes under `name`. With the desktop host's bridge, its saveAs does it and its answer
 * (the path written, or nothing when the user cancelled) is the result. Otherwise the browser
 * downloads the bytes through a temporary object address, released 30 s later.
 */
export async function saveBlob(bytes: SaveBytes, name: string): Promise<string | undefined> {
  const desktop = typeof window !== "undefined" ? window.desktop : undefined;
  if (desktop?.saveAs) {
    const data = bytes instanceof Blob ? new Uint8Array(await bytes.arrayBuffer()) : new Uint8Array(bytes);
    return (await desktop.saveAs(name, data)) ?? undefined;
  }
  const blob = bytes instanceof Blob ? bytes : new Blob([bytes as BlobPart]);
  const href = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = href;
  a.download = name;
  a.rel = "noopener";
  a.style.display = "none";
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(href), REVOKE_MS);
  return undefined;
}
