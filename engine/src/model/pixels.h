#pragma once
// The gate every pixel-changing operation passes first: is there a layer whose pixels may be
// changed? Text, fill, vector and smart layers are turned into pixels on the way, which the
// caller tells the user about.
#include <optional>
#include <string>
#include <string_view>

#include "model/document.h"
#include "raster/result.h"

namespace kindra {

struct PixelsOk {
  Layer* layer = nullptr;
  // Set when the layer was turned into pixels: shown to the user, not an error.
  std::optional<std::string> notice;
};

// Refuses a missing layer, a group (`what` names the action: "You can't {what} a coven …"), a
// layer whose pixels are locked and a filter layer, with the message to show; turns any other
// non-raster layer into pixels. Plain wording follows the "mortal" preference where the studio
// has a plain message.
Result<PixelsOk> needPixels(App& app, Document& doc, Layer* layer, std::string_view what = "paint on");
// The refusal needPixels gives a layer that is there and no group (locked pixels, a filter
// layer), without turning anything into pixels; ok when it would pass.
Status pixelsRefusal(const App& app, const Layer& layer);

}  // namespace kindra
