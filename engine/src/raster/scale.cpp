#include "raster/scale.h"

#include "raster/context.h"

namespace kindra {

Result<Surface> scaledCanvas(const Surface& source, double w, double h, std::string_view quality) {
  auto made = mkCanvas(w, h);
  if (!made.ok()) return made;
  Surface out = std::move(made).value();
  Context2D g(out);
  if (quality == "none") g.setImageSmoothingEnabled(false);
  else g.setImageSmoothingQuality(quality);
  // The whole surface is covered: draw into its rounded size, not the requested fraction.
  const Status drawn = g.drawImage(source, 0, 0, out.width(), out.height());
  if (!drawn.ok()) return drawn;
  return out;
}

}  // namespace kindra
