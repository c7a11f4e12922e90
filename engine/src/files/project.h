#pragma once
// The studio's project file (".gpell"): a ZIP archive holding the manifest `project.json` (the
// document and its layer tree as JSON, members in a fixed order) and one PNG per pixel surface
// (`px/`, `mask/`, `orig/`, `smart/` + layer id + ".png", `sel.png`, `thumbnail.png`), plus the
// user's own font files its text layers need (`fonts/<n>.font`).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "model/document.h"

namespace kindra {

inline constexpr std::string_view PROJECT_EXT = "gpell";
// Groups inside groups deeper than this are refused when reading.
inline constexpr int kMaxGroupDepth = 64;
// The longest layer id taken over from a file; ids name archive entries.
inline constexpr std::size_t kMaxLayerIdLength = 32;

// Turns one surface into PNG bytes. The same surface may be handed over several times when
// layers share it, so an encoder may cache by surface identity and generation.
using PngEncoder = std::function<Result<Bytes>(const Surface&)>;
// The studio's encoder for saved files (PNG at the fast level); fails with "encode failed".
Result<Bytes> canvasPNG(const Surface& surface);

// A font file carried in a project: its record (`family`, `weight`, `italic`, `file`) and bytes.
struct ProjectFont {
  Value record = Value::object();
  Bytes bytes;
};

// The archive bytes of the document. Renders the composite first when it is out of date (for the
// thumbnail); changes nothing else. Any encoding failure aborts with its text.
Result<Bytes> projectBlob(App& app, Document& doc, const PngEncoder& encoder = canvasPNG,
                          std::span<const ProjectFont> fonts = {});

// A new document from archive bytes, not yet opened and not dirty; `fileName` (with extension)
// names it when the manifest does not and appears in every failure:
// "Could not open {file name}: {reason}". Fonts that came with it go to `fonts` when given.
Result<std::unique_ptr<Document>> readProject(App& app, std::span<const std::uint8_t> bytes,
                                              std::string_view fileName,
                                              std::vector<ProjectFont>* fonts = nullptr);

// "name.gpell" for a document name, its last extension dropped.
std::string projectFileName(std::string_view docName);

}  // namespace kindra
