/*
 * Switches two per-layer flags and records each switch as one history step, with a label picked by
 * the "mortal" preference. Clipping acts on every selected layer that has a layer below it. It
 * clips them all unless every one is already clipped, in which case it releases them all. The
 * transparency lock acts only on the active non-group layer, and an unset lock counts as off.
 */
#include "model/layer_flags.h"

#include <algorithm>
#include <vector>

#include "model/composite.h"
#include "model/history.h"
#include "model/tree.h"

namespace kindra {
namespace {

// The plain wording is used when the "mortal" preference flag is set.
const char* named(const App& app, const char* witchy, const char* plain) {
  return prefFlag(app.prefs, "mortal") ? plain : witchy;
}

}  // namespace

Status toggleClip(App& app, Document& doc, EventQueue& events, double nowMs) {
  std::vector<Layer*> clippable;
  for (Layer* l : selectedLayers(doc))
    if (const auto f = findL(doc, l->id); f && f->index > 0) clippable.push_back(l);
  if (clippable.empty()) return Status::failure("The bottom layer has no layer below to clip to.");
  // Release happens only when every candidate is already clipped; a mixed set is clipped
  // throughout, and an unset flag counts as unclipped.
  const bool release = std::all_of(clippable.begin(), clippable.end(), [](Layer* l) { return l->clip.value_or(false); });
  for (Layer* l : clippable) l->clip = !release;
  clearProcessed(doc);
  pushHistory(doc, app.prefs, events,
              release ? named(app, "Unbound from the veil below", "Released clipping mask")
                      : named(app, "Bound to the veil below", "Clipped to layer below"),
              "layer", nowMs);
  return {};
}

Status toggleAlphaLock(App& app, Document& doc, EventQueue& events, double nowMs) {
  Layer* l = activeL(doc);
  if (l == nullptr) return Status::failure("There is no active layer.");
  if (l->isGroup()) return Status::failure("Groups have no pixels of their own to lock.");
  // An unset lock counts as unlocked, so the first toggle locks.
  const bool lock = !l->alphaLock.value_or(false);
  l->alphaLock = lock;
  pushHistory(doc, app.prefs, events,
              lock ? named(app, "See-through sealed", "Transparent pixels locked")
                   : named(app, "See-through unsealed", "Transparent pixels unlocked"),
              "lock", nowMs);
  return {};
}

}  // namespace kindra
