#include "model/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/blur.h"
#include "raster/blur_canvas.h"
#include "raster/buffer.h"

namespace kindra {

namespace {

std::string dims(const Surface& s) { return std::to_string(s.width()) + " × " + std::to_string(s.height()); }

// Rounds half up and clamps. The half is added in double: in float, 0.49999997 + 0.5 rounds up
// to 1.
inline std::uint8_t toByte(float v) { return v >= 255.0f ? 255 : v > 0.0f ? std::uint8_t(double(v) + 0.5) : 0; }

bool allOpaque(const Surface& s) {
  for (int y = 0; y < s.height(); ++y) {
    const std::uint8_t* p = s.row(y);
    for (int x = 0; x < s.width(); ++x)
      if (p[x * 4 + 3] != 255) return false;
  }
  return true;
}

// The unsharp mask streams: each source row is fetched as premultiplied floats (straight ones on
// an opaque picture, where the two agree and dividing by a blurred alpha of 255·(1 ± ε) would
// only add rounding), blurred, and emitted onto the same row. Rows are fetched ahead of their
// emission, so a fetched row is always still unsharpened; the guard's row above is kept aside
// before it is overwritten.
struct Sharpening {
  Surface* block;
  int w, h;
  float amount;
  bool guard, opaque;
  std::uint8_t* above;  // the unsharpened row y − 1 (4w bytes)
  std::uint8_t* out;    // the row being made (4w bytes)
  std::uint8_t* lo;     // per column, the least of rows y − 1 … y + 1 (4w bytes)
  std::uint8_t* hi;     // and the greatest
};

void fetchForSharpen(void* ctx, int y, float* row) {
  const auto* s = static_cast<const Sharpening*>(ctx);
  const std::uint8_t* p = s->block->row(y);
  if (s->opaque) {
    for (int i = 0; i < s->w * 4; ++i) row[i] = p[i];
    return;
  }
  for (int x = 0; x < s->w; ++x, p += 4, row += 4) {
    const float a = p[3];
    row[0] = p[0] * a, row[1] = p[1] * a, row[2] = p[2] * a, row[3] = a;
  }
}

void emitSharpened(void* ctx, int y, const float* blurred) {
  auto* s = static_cast<Sharpening*>(ctx);
  const int w = s->w;
  const std::size_t bytes = std::size_t(w) * 4;
  const std::uint8_t* cur = s->block->row(y);
  if (s->guard) {
    const std::uint8_t* up = y > 0 ? s->above : cur;
    const std::uint8_t* down = y + 1 < s->h ? s->block->row(y + 1) : cur;
    for (std::size_t i = 0; i < bytes; ++i) {
      s->lo[i] = std::min({up[i], cur[i], down[i]});
      s->hi[i] = std::max({up[i], cur[i], down[i]});
    }
  }
  for (int x = 0; x < w; ++x) {
    const std::uint8_t* p = cur + std::size_t(x) * 4;
    const float* b = blurred + std::size_t(x) * 4;
    std::uint8_t* o = s->out + std::size_t(x) * 4;
    std::memcpy(o, p, 4);
    // A transparent pixel's colour is hidden, and where the blurred alpha is next to nothing the
    // blurred colour is noise: both stay as they are.
    if (p[3] == 0 || (!s->opaque && b[3] <= 0.01f)) continue;
    const float inv = s->opaque ? 1.0f : 1.0f / b[3];
    const int left = std::max(x - 1, 0) * 4, right = std::min(x + 1, w - 1) * 4;
    for (int c = 0; c < 3; ++c) {
      const float v = p[c];
      float sharp = v + s->amount * (v - b[c] * inv);
      if (s->guard) {
        const int i = x * 4 + c;
        const float least = std::min({s->lo[left + c], s->lo[i], s->lo[right + c]});
        const float most = std::max({s->hi[left + c], s->hi[i], s->hi[right + c]});
        sharp = std::clamp(sharp, least, most);
      }
      o[c] = toByte(sharp);
    }
  }
  std::memcpy(s->above, cur, bytes);
  std::memcpy(s->block->writableRow(y), s->out, bytes);
}

// SplitMix64: small, fast and plenty for grain; the same seed gives the same noise.
class SplitMix {
 public:
  explicit SplitMix(std::uint64_t seed) : state_(seed) {}
  // Uniform in [0, 1).
  double next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) * 0x1p-53;
  }

 private:
  std::uint64_t state_;
};

inline std::uint8_t addRounded(std::uint8_t v, double n) {
  return std::uint8_t(std::clamp(std::floor(v + n + 0.5), 0.0, 255.0));
}

// Slider `key` of `hex` from the dialog's record: its default when missing or unusable, else
// clamped to the slider's range.
double sliderValue(const Hex& hex, const Value& params, std::string_view key) {
  for (const SliderSpec& s : hex.sliders) {
    if (s.key != key) continue;
    const Value* v = params.get(key);
    if (v == nullptr || !v->isNumber() || !std::isfinite(v->asNumber())) return s.start;
    return std::clamp(v->asNumber(), s.min, s.max);
  }
  return 0;
}

}  // namespace

std::span<const Hex> hexes() {
  static const Hex table[] = {
      {"blur", "Mist", "Gaussian blur", {{"r", "Radius", 0.5, 150, 0.5, 6}}},
      {"sharpen",
       "Crisp Sight",
       "Sharpen (unsharp mask)",
       {{"amt", "Amount", 0, 300, 1, 80},
        {"r", "Radius", 0.3, 20, 0.1, 1.2},
        {"clean", "Halo guard (0 = off, 1 = on)", 0, 1, 1, 1}}},
      {"noise",
       "Grave Dust",
       "Add noise",
       {{"amt", "Amount", 0, 100, 1, 12}, {"mono", "Monochrome (0 = color, 1 = gray)", 0, 1, 1, 1}}},
  };
  return table;
}

const Hex* findHex(std::string_view key) {
  for (const Hex& h : hexes())
    if (h.key == key) return &h;
  return nullptr;
}

Status sharpenID(Surface& block, double amount, double sigma, bool haloGuard) {
  // Below sigma 0.5 the Gaussian leaves a plane as it is, so nothing would sharpen either.
  if (!(amount > 0) || !std::isfinite(amount) || !(sigma >= 0.5)) return {};
  const int w = block.width(), h = block.height();
  const std::size_t bytes = std::size_t(w) * 4;
  auto rows = tryAlloc<std::uint8_t>(bytes * 4);
  if (!rows) return Status::failure("There is not enough memory to sharpen a picture of " + dims(block) + " pixels.");
  Sharpening s{&block,     w,          h, float(amount), haloGuard, allOpaque(block), rows.get(), rows.get() + bytes,
               rows.get() + 2 * bytes, rows.get() + 3 * bytes};
  // Every row is rewritten, so make them all writable up front: a refusal then changes nothing.
  if (Status st = block.beginWrite(0, h); !st.ok()) return st;
  const Status blurred = boxBlurRows(w, h, 4, gaussRadius(sigma), 3, fetchForSharpen, &s, emitSharpened, &s);
  if (!blurred.ok()) return Status::failure("There is not enough memory to sharpen a picture of " + dims(block) + " pixels.");
  return {};
}

Status addNoise(Surface& block, double amount, bool mono, std::uint32_t seed) {
  if (!(amount > 0) || !std::isfinite(amount)) return {};
  const double scale = amount * 2.55;
  SplitMix random(seed);
  if (Status st = block.beginWrite(0, block.height()); !st.ok()) return st;
  for (int y = 0; y < block.height(); ++y) {
    std::uint8_t* p = block.writableRow(y);
    for (int x = 0; x < block.width(); ++x, p += 4) {
      if (p[3] == 0) continue;
      const double n = (random.next() - 0.5) * scale;
      p[0] = addRounded(p[0], n);
      p[1] = addRounded(p[1], mono ? n : (random.next() - 0.5) * scale);
      p[2] = addRounded(p[2], mono ? n : (random.next() - 0.5) * scale);
    }
  }
  return {};
}

Result<Surface> runHex(const Surface& source, std::string_view key, const Value& params, std::uint32_t seed) {
  const Hex* hex = findHex(key);
  if (hex == nullptr) return Status::failure("There is no filter called “" + std::string(key) + "”.");
  auto param = [&](std::string_view name) { return sliderValue(*hex, params, name); };
  if (key == "blur") return blurCanvas(source, param("r"));
  Surface out = source;
  const Status done = key == "sharpen" ? sharpenID(out, param("amt") / 100, param("r"), param("clean") == 1)
                                       : addNoise(out, param("amt"), param("mono") == 1, seed);
  if (!done.ok()) return done;
  return out;
}

}  // namespace kindra
