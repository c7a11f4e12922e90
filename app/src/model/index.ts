// The document model's page side: the engine holds documents, layers, history and preferences;
// these are the page's entry points to them.
export { loadPrefs, PREFS_KEY, savePrefs } from "./prefs";
