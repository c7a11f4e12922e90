// Cached brush previews (small sample strokes shown in the brush library). The key holds every
// input that changes the picture: brush id, colour (or the look when none is given), width and
// height, so a preview drawn for one row height is never shown stretched in another.

const cache = new Map<string, string>();

export function previewKey(id: string, colour: string, width: number, height: number): string {
  return `${id}|${colour}|${width}|${height}`;
}

export function cachedPreview(id: string, colour: string, width: number, height: number): string | undefined {
  return cache.get(previewKey(id, colour, width, height));
}

export function rememberPreview(id: string, colour: string, width: number, height: number, url: string): void {
  cache.set(previewKey(id, colour, width, height), url);
}

/** Drops every cached preview of one brush (its fields changed). */
export function forgetPreview(id: string): void {
  const prefix = `${id}|`;
  for (const key of [...cache.keys()]) if (key.startsWith(prefix)) cache.delete(key);
}

/** Drops every cached preview (the preferences, and so perhaps the look, changed). */
export function forgetAllPreviews(): void {
  cache.clear();
}
