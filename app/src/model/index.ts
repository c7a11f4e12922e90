// The document model's page side: the engine holds documents, layers, history and preferences;
// these are the page's entry points to them.
export { loadPrefs, PREFS_KEY, savePrefs } from "./prefs";
export { type Tool, type Sample, TOOLS, activeTool, evInfoAt } from "./pointer";
export { installStage, paperOf, requestDraw, VIEW, ViewHooks } from "./stage";
export * from "./view";
