// libFuzzer target for stored brush definitions: any text must either fail to parse or give a
// normalised record, without throwing, crashing or reading out of bounds. A normalised record
// is a fixed point (normalising it again changes nothing), and the library loads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "draw/brush.h"
#include "draw/library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kindra::Json def = kindra::Json::parse(data, data + size, nullptr, false);
  if (def.is_discarded()) return 0;
  for (auto scope : {kindra::DefScope::Personal, kindra::DefScope::Override}) {
    const kindra::Json once = kindra::normaliseDef(def, scope);
    if (kindra::normaliseDef(once, scope) != once) std::abort();
    const kindra::Brush b = kindra::overlayBrush(kindra::BRUSH_BASE, once);
    if (!(b.count >= 1 && b.count <= 30 && b.spacing >= 1 && b.size >= 1 && b.size <= 1000)) std::abort();
    if (b.tipIds.size() > kindra::kMaxTipIds || b.name.size() > kindra::kMaxTextLength) std::abort();
  }
  kindra::BrushLibrary lib;
  kindra::EventQueue events;
  lib.loadMyBrushes(kindra::Json::array({def}), {"F1"}, events);
  lib.setSettings(def, def);
  (void)lib.settings().dump(-1, ' ', false, kindra::Json::error_handler_t::replace);
  return 0;
}
