#pragma once
// The layer flags that change how a layer is composited or painted: clipping to the layer below
// and locked transparency. Each operation records one history step.
#include "base/events.h"
#include "model/document.h"

namespace kindra {

// layer.clip over the selected layers: when not all of them are clipped every one is clipped,
// otherwise every one is released. A layer at the bottom of its parent is never clipped; a
// selection of bottom layers only is refused.
Status toggleClip(App& app, Document& doc, EventQueue& events, double nowMs);

// layer.alphalock on the active layer (not on groups).
Status toggleAlphaLock(App& app, Document& doc, EventQueue& events, double nowMs);

}  // namespace kindra
