#include "base/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kindra {

namespace {

constexpr int kMaxRadius = 1 << 28;  // beyond any side, and far from int overflow
constexpr int kMaxPasses = 8;

// One row of the pipeline at a time, in order.
class Stage {
 public:
  virtual ~Stage() = default;
  virtual void next(float* out) = 0;
};

// The start of a running sum: Σ in[clamp(k, 0, n − 1)] for k = −r … r, with `step` floats
// between successive positions (channels interleaved) and `lanes` values per position.
inline void startSums(const float* in, int n, int r, std::size_t step, int lanes, double* sum) {
  for (int c = 0; c < lanes; ++c) sum[c] = double(r + 1) * in[c];
  const int inner = std::min(r, n - 1);
  for (int k = 1; k <= inner; ++k)
    for (int c = 0; c < lanes; ++c) sum[c] += in[std::size_t(k) * step + c];
  if (r > n - 1) {
    const double extra = double(r - (n - 1));
    for (int c = 0; c < lanes; ++c) sum[c] += extra * in[std::size_t(n - 1) * step + c];
  }
}

// One horizontal box pass over a row of w pixels with C interleaved channels.
template <int C>
void boxRow(const float* in, float* out, int w, int r, double inv) {
  double s[C];
  startSums(in, w, r, C, C, s);
  for (int x = 0; x < w; ++x) {
    const float* add = in + std::size_t(std::min(x + r + 1, w - 1)) * C;
    const float* sub = in + std::size_t(std::max(x - r, 0)) * C;
    for (int c = 0; c < C; ++c) {
      out[std::size_t(x) * C + c] = float(s[c] * inv);
      s[c] += double(add[c]) - double(sub[c]);
    }
  }
}

// Four interleaved channels as two-lane vectors (GCC/Clang vector extensions: SSE natively,
// simd128 in WebAssembly). The same arithmetic per lane as boxRow<4>, so identical results.
typedef float F2 __attribute__((vector_size(8)));
typedef double D2 __attribute__((vector_size(16)));

inline D2 load2(const float* p) {
#if defined(__SSE2__)
  // GCC widens the generic form one float at a time; this is one load and one cvtps2pd.
  return D2(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))));
#else
  F2 v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, D2);
#endif
}

inline void store2(float* p, D2 v) {
  const F2 f = __builtin_convertvector(v, F2);
  std::memcpy(p, &f, sizeof f);
}

void boxRow4(const float* in, float* out, int w, int r, double inv) {
  double start[4];
  startSums(in, w, r, 4, 4, start);
  D2 lo = {start[0], start[1]}, hi = {start[2], start[3]};
  const D2 k = {inv, inv};
  // Where neither the pixel entering nor the one leaving the window is clamped to an edge, the
  // loop runs without the clamping arithmetic.
  auto step = [&](int x, const float* add, const float* sub) {
    float* o = out + std::size_t(x) * 4;
    store2(o, lo * k);
    store2(o + 2, hi * k);
    lo += load2(add) - load2(sub);
    hi += load2(add + 2) - load2(sub + 2);
  };
  auto clamped = [&](int x) {
    step(x, in + std::size_t(std::min(x + r + 1, w - 1)) * 4, in + std::size_t(std::max(x - r, 0)) * 4);
  };
  const int innerFrom = std::min(r, w), innerTo = std::max(innerFrom, w - r - 1);
  int x = 0;
  for (; x < innerFrom; ++x) clamped(x);
  if (x < innerTo) {
    const float* add = in + std::size_t(x + r + 1) * 4;
    const float* sub = in + std::size_t(x - r) * 4;
    for (; x < innerTo; ++x, add += 4, sub += 4) step(x, add, sub);
  }
  for (; x < w; ++x) clamped(x);
}

using RowPass = void (*)(const float*, float*, int, int, double);

RowPass rowPassFor(int channels) {
  switch (channels) {
    case 1: return boxRow<1>;
    case 2: return boxRow<2>;
    case 3: return boxRow<3>;
    default: return boxRow4;
  }
}

// Fetches each source row and runs every horizontal pass over it while it is in cache.
class RowStage final : public Stage {
 public:
  RowStage(int w, int channels, int r, int passes, BlurFetch fetch, void* ctx, float* a, float* b)
      : w_(w), r_(r), passes_(passes), inv_(1.0 / (2.0 * r + 1.0)), pass_(rowPassFor(channels)),
        fetch_(fetch), ctx_(ctx), a_(a), b_(b) {}

  void next(float* out) override {
    if (passes_ == 0) {
      fetch_(ctx_, y_++, out);
      return;
    }
    fetch_(ctx_, y_++, a_);
    const float* in = a_;
    for (int p = 0; p < passes_; ++p) {
      float* dst = p == passes_ - 1 ? out : (in == a_ ? b_ : a_);
      pass_(in, dst, w_, r_, inv_);
      in = dst;
    }
  }

 private:
  int w_, r_, passes_;
  double inv_;
  RowPass pass_;
  BlurFetch fetch_;
  void* ctx_;
  float* a_;
  float* b_;
  int y_ = 0;
};

// One vertical box pass. It keeps the input rows y − r … y + r + 1 in a ring and a running sum
// per column, so every column advances at once along a row (the loop vectorises).
class ColumnStage final : public Stage {
 public:
  ColumnStage(Stage* up, std::size_t len, int h, int r, float* ring, int ringRows, double* acc)
      : up_(up), len_(len), h_(h), r_(r), ringRows_(ringRows), inv_(1.0 / (2.0 * r + 1.0)), ring_(ring),
        acc_(acc) {}

  void next(float* out) override {
    if (y_ == 0) {
      need(std::min(r_, h_ - 1));
      // Rows are ring slots, not evenly spaced, so the start sum goes row by row.
      const float* first = slot(0);
      for (std::size_t i = 0; i < len_; ++i) acc_[i] = double(r_ + 1) * first[i];
      for (int k = 1; k <= std::min(r_, h_ - 1); ++k) {
        const float* row = slot(k);
        for (std::size_t i = 0; i < len_; ++i) acc_[i] += row[i];
      }
      if (r_ > h_ - 1) {
        const double extra = double(r_ - (h_ - 1));
        const float* last = slot(h_ - 1);
        for (std::size_t i = 0; i < len_; ++i) acc_[i] += extra * last[i];
      }
    }
    double* acc = acc_;
    const double inv = inv_;
    if (y_ == h_ - 1) {
      for (std::size_t i = 0; i < len_; ++i) out[i] = float(acc[i] * inv);
    } else {
      const int addRow = std::min(y_ + r_ + 1, h_ - 1);
      need(addRow);
      const float* add = slot(addRow);
      const float* sub = slot(std::max(y_ - r_, 0));
      for (std::size_t i = 0; i < len_; ++i) {
        out[i] = float(acc[i] * inv);
        acc[i] += double(add[i]) - double(sub[i]);
      }
    }
    ++y_;
  }

 private:
  float* slot(int row) { return ring_ + std::size_t(row % ringRows_) * len_; }
  void need(int row) {
    while (fetched_ <= row) {
      up_->next(slot(fetched_));
      ++fetched_;
    }
  }

  Stage* up_;
  std::size_t len_;
  int h_, r_, ringRows_;
  double inv_;
  float* ring_;
  double* acc_;
  int fetched_ = 0;
  int y_ = 0;
};

Status noMemory(int w, int h) {
  return Status::failure("There is not enough memory to blur a picture of " + std::to_string(w) + " × " +
                         std::to_string(h) + " pixels.");
}

struct PlaneIo {
  const float* src;
  float* dst;
  std::size_t w;
};

void fetchPlane(void* ctx, int y, float* row) {
  auto* io = static_cast<PlaneIo*>(ctx);
  std::memcpy(row, io->src + std::size_t(y) * io->w, io->w * sizeof(float));
}

void emitPlane(void* ctx, int y, const float* row) {
  auto* io = static_cast<PlaneIo*>(ctx);
  std::memcpy(io->dst + std::size_t(y) * io->w, row, io->w * sizeof(float));
}

}  // namespace

int gaussRadius(double sigma) {
  const double r = std::round(0.9 * sigma);
  return r >= kMaxRadius ? kMaxRadius : std::max(1, int(r));
}

Status boxBlurRows(int w, int h, int channels, int radius, int passes, BlurFetch fetch, void* fetchCtx,
                   BlurEmit emit, void* emitCtx) {
  if (w < 1 || h < 1) return {};
  channels = std::clamp(channels, 1, 4);
  radius = std::min(radius, kMaxRadius);
  if (radius < 1) passes = 0;
  passes = std::clamp(passes, 0, kMaxPasses);
  const std::size_t len = std::size_t(w) * std::size_t(channels);
  const int ringRows = int(std::min<std::int64_t>(2 * std::int64_t{radius} + 2, h));

  // Two row buffers for the horizontal passes, the output row, and per vertical pass a ring and
  // a row of running sums; one allocation each for floats and doubles.
  const std::size_t floats = len * (3 + std::size_t(passes) * std::size_t(ringRows));
  auto fbuf = tryAlloc<float>(floats);
  auto dbuf = tryAlloc<double>(std::max<std::size_t>(1, len * std::size_t(passes)));
  if (!fbuf || !dbuf) return noMemory(w, h);
  float* a = fbuf.get();
  float* b = a + len;
  float* out = b + len;
  float* rings = out + len;

  RowStage rows(w, channels, radius, passes, fetch, fetchCtx, a, b);
  std::optional<ColumnStage> columns[kMaxPasses];
  Stage* last = &rows;
  for (int p = 0; p < passes; ++p) {
    columns[p].emplace(last, len, h, radius, rings + std::size_t(p) * ringRows * len, ringRows,
                       dbuf.get() + std::size_t(p) * len);
    last = &*columns[p];
  }
  for (int y = 0; y < h; ++y) {
    last->next(out);
    emit(emitCtx, y, out);
  }
  return {};
}

Status boxBlur1(const float* src, int w, int h, double r, float* out) {
  const double rr = std::round(r);
  const int radius = rr >= kMaxRadius ? kMaxRadius : rr >= 1 ? int(rr) : 0;
  PlaneIo io{src, out, std::size_t(std::max(w, 0))};
  return boxBlurRows(w, h, 1, radius, 1, fetchPlane, &io, emitPlane, &io);
}

Status gauss1(float* plane, int w, int h, double sigma) {
  if (!(sigma >= 0.5)) return {};
  PlaneIo io{plane, plane, std::size_t(std::max(w, 0))};
  return boxBlurRows(w, h, 1, gaussRadius(sigma), 3, fetchPlane, &io, emitPlane, &io);
}

Status gauss1(FloatPlane& plane, double sigma) { return gauss1(plane.data.get(), plane.w, plane.h, sigma); }

}  // namespace kindra
