// Names the start page sets before any module runs, and the optional desktop host bridge.
interface Window {
  TARNEL_STORE?: string;
  TARNEL_DB?: string;
  /**
   * Installed by a desktop host before the page starts, when there is one; the shell that ships
   * with the studio does not install it, so every use falls back to the browser's own paths.
   */
  desktop?: {
    /** Asks where to save and writes the bytes; yields the path, or nothing when cancelled. */
    saveAs?(name: string, bytes: Uint8Array): Promise<string | null | undefined>;
    /** Registers the callback that receives the paths of files the host asks the studio to open. */
    onOpenFiles?(callback: (paths: string[]) => void): void;
    /** Reads a file the host named. */
    readFile?(path: string): Promise<{ data: Uint8Array<ArrayBuffer>; name: string }>;
  };
}
