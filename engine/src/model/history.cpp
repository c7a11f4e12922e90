/*
 * Keeps the undo history as whole-document snapshots whose trees are copied but whose pixel
 * surfaces are shared. pushHistory appends a step after a change, then trims it three ways: the
 * redo branch, the step count and the memory held. undo, redo and jumpHistory move doc.hIndex and
 * rebuild the live document through restoreSnap. All of them update the shared dirty flag and
 * change counter and queue events. historyBytes walks every step's tree and selection, and counts
 * each band table only once however many surfaces share it.
 */
#include "model/history.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "model/composite.h"
#include "model/tree.h"

namespace kindra {
namespace {

// Clears the preview before recursing, and removes temp children before walking them, so a
// floating piece's own children are never visited.
void dropFloating(Layer& layer) {
  layer.preview.reset();
  std::erase_if(layer.children, [](const Layer& child) { return child.temp; });
  for (Layer& child : layer.children) dropFloating(child);
}

// Every surface the tree refers to, once per shared band table.
void collect(const Layer& layer, std::unordered_set<const void*>& seen, std::vector<const Surface*>& out) {
  // A surface is keyed by its band data, so two surfaces that share one band table add only the
  // first to `out`.
  const auto add = [&](const std::optional<Surface>& s) {
    if (s && seen.insert(s->bandData()).second) out.push_back(&*s);
  };
  add(layer.canvas);
  if (layer.mask) add(layer.mask->canvas);
  if (layer.orig) {
    add(layer.orig->canvas);
    for (const PlacedSurface& piece : layer.orig->pending)
      if (seen.insert(piece.canvas.bandData()).second) out.push_back(&piece.canvas);
  }
  for (const Layer& child : layer.children) collect(child, seen, out);
}

// The "selection" event is queued only on request: pushHistory records the current selection and
// does not change it, while undo, redo and jump may.
void announce(const Document& doc, EventQueue& events, bool selection) {
  events.push("history", doc.id);
  events.push("layers", doc.id);
  if (selection) events.push("selection", doc.id);
}

}  // namespace

// Because both snapshot and restoreSnap go through here, neither a step nor a restored document
// ever holds a preview or a temp layer.
Layer cloneTree(const Layer& layer) {
  Layer copy = layer;
  dropFloating(copy);
  return copy;
}

// The selected set is stored as a vector in the set's sorted order, and restoreSnap turns it back
// into a set.
Snapshot snapshot(const Document& doc) {
  return Snapshot{doc.w,
                  doc.h,
                  doc.dpi,
                  doc.mode,
                  cloneTree(doc.root),
                  doc.active,
                  std::vector<std::string>(doc.selected.begin(), doc.selected.end()),
                  doc.sel,
                  doc.guides,
                  doc.comps};
}

void restoreSnap(Document& doc, const Snapshot& snap, EventQueue& events) {
  doc.w = snap.w;
  doc.h = snap.h;
  doc.dpi = snap.dpi;
  doc.mode = snap.mode;
  // A fresh copy, so later edits to the live tree's records cannot reach the step's tree; the
  // pixels stay shared.
  doc.root = cloneTree(snap.root);
  doc.active = snap.active;
  doc.selected = std::set<std::string>(snap.selected.begin(), snap.selected.end());
  doc.sel = snap.sel;
  doc.guides = snap.guides;
  doc.comps = snap.comps;
  // The snapshot's active id may name no layer in its tree; mask editing is then switched off
  // rather than left pointing at nothing.
  if (activeL(doc) == nullptr) doc.maskEdit = false;
  invalidate(doc, events);
}

void pushHistory(Document& doc, const Value& prefs, EventQueue& events, std::string label, std::string icon,
                 double nowMs, Redraw redraw) {
  auto& steps = doc.history;
  // Drops every step after the current one. Example: 5 steps with hIndex 2 removes steps 3 and 4,
  // and the push then leaves 4 steps with hIndex 3; with hIndex −1, max(…, 0) erases them all.
  steps.erase(steps.begin() + std::max(doc.hIndex + 1, 0), steps.end());
  steps.push_back(Step{std::move(label), std::move(icon), snapshot(doc), nowMs});

  const double wanted = std::floor(prefNumber(prefs, "historyStates"));
  // A preference of 1.7 floors to 1 and is raised to the minimum of 2; the upper bound keeps the
  // size_t conversion in range.
  const std::size_t keep = std::size_t(std::clamp(wanted, 2.0, 1e9));
  if (steps.size() > keep) steps.erase(steps.begin(), steps.end() - std::ptrdiff_t(keep));

  // The budget is kept approximately: at most two steps go per push, so a push never stalls.
  const double budget = prefNumber(prefs, "memoryMB") * 1048576.0;
  // historyBytes is measured again after each drop, and at least three steps always survive this
  // loop, whatever the budget.
  for (int dropped = 0; dropped < 2 && steps.size() > 3 && double(historyBytes(doc)) > budget; ++dropped)
    steps.erase(steps.begin());

  doc.hIndex = int(steps.size()) - 1;
  ++doc.changes;
  // A single step is the document's starting state, so recording it does not count as an unsaved
  // change.
  if (steps.size() > 1) doc.dirty = true;
  if (redraw == Redraw::Whole) invalidate(doc, events);
  announce(doc, events, false);
}

bool undo(Document& doc, EventQueue& events) {
  // hIndex 0 has no older step. The upper check also refuses an index left past the end of the
  // history.
  if (doc.hIndex <= 0 || doc.hIndex >= int(doc.history.size())) return false;
  restoreSnap(doc, doc.history[std::size_t(--doc.hIndex)].state, events);
  doc.dirty = true;
  ++doc.changes;
  announce(doc, events, true);
  return true;
}

bool redo(Document& doc, EventQueue& events) {
  if (doc.hIndex + 1 >= int(doc.history.size())) return false;
  restoreSnap(doc, doc.history[std::size_t(++doc.hIndex)].state, events);
  doc.dirty = true;
  ++doc.changes;
  announce(doc, events, true);
  return true;
}

bool jumpHistory(Document& doc, int index, EventQueue& events) {
  if (index < 0 || index >= int(doc.history.size())) return false;
  // The comma expression keeps both effects under the one condition; re-restoring the current step
  // still rebuilds the document.
  if (index != doc.hIndex) doc.dirty = true, ++doc.changes;
  doc.hIndex = index;
  restoreSnap(doc, doc.history[std::size_t(index)].state, events);
  announce(doc, events, true);
  return true;
}

// Copying a Surface shares its bands, and writing to a shared band copies it first, so the
// copy this hands out is made lazily, band by band, as the operation writes.
Surface* cow(Layer& layer) { return layer.canvas ? &*layer.canvas : nullptr; }

// Null unless the layer has a mask and that mask has a canvas.
Surface* cowMask(Layer& layer) { return layer.mask && layer.mask->canvas ? &*layer.mask->canvas : nullptr; }

std::size_t historyBytes(const Document& doc) {
  std::unordered_set<const void*> seen;
  std::vector<const Surface*> surfaces;
  for (const Step& step : doc.history) {
    collect(step.state.root, seen, surfaces);
    // The selection mask sits outside the layer tree, so it is added here, using the same `seen`
    // set so that a band shared with a layer is not counted twice.
    if (step.state.sel && step.state.sel->mask && seen.insert(step.state.sel->mask->bandData()).second)
      surfaces.push_back(&*step.state.sel->mask);
  }
  return uniqueBandBytes(surfaces);
}

}  // namespace kindra
