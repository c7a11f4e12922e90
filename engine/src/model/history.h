#pragma once
// Undo history. A step keeps a structural copy of the document; pixel surfaces are shared
// between the live document and every step and never change once shared: a write to a shared
// surface first copies the bands it touches (raster/surface.h), so a step costs memory in
// proportion to what later operations touched, not to the layers' sizes.
#include <cstddef>
#include <string>

#include "base/events.h"
#include "model/document.h"

namespace kindra {

// A new record with every field of the layer; nested records copied, surfaces shared, floating
// pieces (temp) left out and the preview dropped.
Layer cloneTree(const Layer& layer);
Snapshot snapshot(const Document& doc);
// Puts the snapshot's size, resolution, mode, a fresh copy of its tree, active layer, selected
// set, selection, guides and comps back; mask editing ends when the active layer is gone. The
// whole composite is invalidated.
void restoreSnap(Document& doc, const Snapshot& snap, EventQueue& events);

// Records the document as it is now as a new step, after a change is complete: drops the redo
// branch, keeps at most max(2, ⌊historyStates⌋) steps, lets go of at most two of the oldest
// while more than three remain and the steps hold more than memoryMB, marks the document dirty
// from the second step on, invalidates it and queues "history" and "layers". A caller that has
// already marked exactly what changed (a stroke marks its rectangles as it paints) passes
// Redraw::Marked, so a small change does not cost a whole composite.
enum class Redraw { Whole, Marked };
void pushHistory(Document& doc, const Value& prefs, EventQueue& events, std::string label, std::string icon,
                 double nowMs, Redraw redraw = Redraw::Whole);
// Each queues "history", "layers" and "selection" when it moves; yields whether it did.
bool undo(Document& doc, EventQueue& events);
bool redo(Document& doc, EventQueue& events);
// Restores step `index`. Jumping to another step marks the document dirty (its pixels no longer
// match its file); jumping to the current one (to abandon an unfinished change) does not.
bool jumpHistory(Document& doc, int index, EventQueue& events);

// The layer's surface, ready for the first pixel change of an operation. Writing through it
// copies exactly the bands a history step still shares, so the step keeps its pixels.
Surface* cow(Layer& layer);
Surface* cowMask(Layer& layer);

// Pixel memory held by the steps: every band of every surface a step refers to (layers, masks,
// erase memory and its pieces, the selection), each band counted once however many steps and
// surfaces share it.
std::size_t historyBytes(const Document& doc);

}  // namespace kindra
