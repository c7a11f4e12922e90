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
// The most layers (groups included, the root not) a file may hold. Far beyond what anyone paints
// with (every layer is a row in the layers panel and a pass of the composite), and small enough
// that the layer records of a file at the limit stay in the low tens of megabytes. The count is
// taken while the manifest is only being scanned, so a file of millions of empty layers is
// refused before its tree is built.
inline constexpr std::size_t kMaxProjectLayers = 10000;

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
// thumbnail); changes nothing else. Any failure to encode a layer's pictures, or to find memory
// for the archive, aborts with its text; the thumbnail never does: when the composite cannot be
// drawn or its thumbnail encoded, the last composite serves, or else a 1 × 1 transparent one.
Result<Bytes> projectBlob(App& app, Document& doc, const PngEncoder& encoder = canvasPNG,
                          std::span<const ProjectFont> fonts = {});

// A save's claim on the document: its change count when the archive was built. The file may
// take seconds to write, and the document can change meanwhile.
std::uint64_t saveToken(const Document& doc);
// After the archive built at `token` has been written: the document becomes clean, unless it
// changed after the archive was built (it then keeps its unsaved changes). True when clean.
bool markSaved(Document& doc, std::uint64_t token);

// A new document from archive bytes, not yet opened and not dirty; `fileName` (with extension)
// names it when the manifest does not and appears in every failure:
// "Could not open {file name}: {reason}". Fonts that came with it go to `fonts` when given. A
// failure leaves `app` and `fonts` as they were.
Result<std::unique_ptr<Document>> readProject(App& app, std::span<const std::uint8_t> bytes,
                                              std::string_view fileName,
                                              std::vector<ProjectFont>* fonts = nullptr);

// "name.gpell" for a document name, its last extension dropped.
std::string projectFileName(std::string_view docName);

}  // namespace kindra
