/*
 * Decodes PNG bytes to 8-bit surfaces or 16-bit RGBA images and encodes both back, through libpng
 * with in-memory read and write callbacks. A decode runs precheck on the raw header bytes, then a
 * Reader owning the libpng structures reads the header and sets up the expansion to RGBA; the
 * caller allocates the destination, points a row table at its rows, and libpng fills them in one
 * call. An encode builds a row table over the source, notes whether every pixel is opaque so alpha
 * can be dropped, and encode creates, runs and destroys the write structures. libpng errors jump
 * back to the setjmp in decodeHeader, decodeRows or encodeRows and return as a Status built from
 * the text copied into the job.
 */
#include "files/png.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/geometry.h"
#include "base/plane.h"
#include "raster/scale.h"

// libpng reports errors by longjmp. Every function below that calls into libpng after a setjmp
// is written in plain C style: no object with a destructor lives in its frame or in any frame
// the jump crosses (the callbacks included), so a jump can neither skip a destructor nor leak.
// C++ objects (surfaces, messages) are made by the callers, outside the jump's reach.

namespace kindra {

namespace {

// Room for libpng's error text; snprintf cuts longer text to fit.
constexpr std::size_t kMessageSize = 160;

std::string dims(std::uint64_t w, std::uint64_t h) { return std::to_string(w) + " × " + std::to_string(h); }

// ---- Decoding ---------------------------------------------------------------------------------

struct DecodeJob {
  png_structp png;
  png_infop info;
  const std::uint8_t* data;
  std::size_t size;
  // Read offset into data; readBytes advances it and never lets it pass size.
  std::size_t pos;
  bool sixteen;  // expand to 16 bits per channel instead of reducing to 8
  png_uint_32 width;
  png_uint_32 height;
  // Bytes per row after the transformations; header() checks it against width × bytes per pixel.
  std::size_t rowBytes;
  // A fixed array, so the error text needs no destructor that a longjmp could skip.
  char message[kMessageSize];
};

void decodeError(png_structp png, png_const_charp text) {
  auto* job = static_cast<DecodeJob*>(png_get_error_ptr(png));
  // "%s" keeps a '%' in libpng's text from being read as a format.
  std::snprintf(job->message, kMessageSize, "%s", text ? text : "unknown error");
  // Does not return: control resumes at the active setjmp, which then returns nonzero.
  png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, std::size_t count) {
  auto* job = static_cast<DecodeJob*>(png_get_io_ptr(png));
  // pos only grows by counts that passed this check, so size − pos cannot wrap; a read past the
  // end becomes a libpng error instead of reading beyond the span.
  if (count > job->size - job->pos) png_error(png, "the file ends early");
  std::memcpy(out, job->data + job->pos, count);
  job->pos += count;
}

// Reads up to the first image data and sets up the expansion to RGBA8 or RGBA16.
bool decodeHeader(DecodeJob* job) {
  png_structp png = job->png;
  png_infop info = job->info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, job, readBytes);
  // libpng refuses larger sides itself, which also covers input whose header precheck could not
  // inspect.
  png_set_user_limits(png, kMaxSurfaceSide, kMaxSurfaceSide);
  png_set_chunk_cache_max(png, 1000);
  // Caps the number of ancillary chunks kept and the memory one chunk may take (8 MiB).
  png_set_chunk_malloc_max(png, 8u << 20);
  // Text and suggested-palette chunks carry nothing a picture needs; skip them unread.
  static const png_byte kSkipped[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0,
                                      'i', 'T', 'X', 't', 0, 's', 'P', 'L', 'T', 0};
  // 4 is the entry count: each entry is a four-letter chunk name plus a terminating zero.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 4);
  png_read_info(png, info);

  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasTrns) png_set_tRNS_to_alpha(png);
  // With the lines above, palette, grey and grey-with-alpha all arrive as RGB or RGBA.
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Where the file has no alpha, an opaque one is added, so every pixel has four samples.
  const bool hasAlpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
  if (job->sixteen) {
    if (depth < 16) png_set_expand_16(png);
    if (!hasAlpha) png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    // PNG stores 16-bit samples big-endian; swapping on little-endian machines delivers native
    // uint16 values.
    if constexpr (std::endian::native == std::endian::little) png_set_swap(png);
  } else {
    // 16-bit samples are scaled down to 8 bits rather than having their low byte dropped.
    if (depth == 16) png_set_scale_16(png);
    if (!hasAlpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  // Lets png_read_image deliver whole, de-interlaced rows.
  png_set_interlace_handling(png);
  // Applies the transformations so png_get_rowbytes below reports the expanded row size.
  png_read_update_info(png, info);
  job->width = w;
  job->height = h;
  job->rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool decodeRows(DecodeJob* job, png_bytep* rows) {
  // A separate setjmp for the row read; the one in decodeHeader belongs to a frame that has
  // returned.
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_read_image(job->png, rows);
  return true;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The checks that need no libpng: the signature, and the size the header declares, so an
// absurd size is refused before libpng or we allocate anything for it.
Status precheck(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return Status::failure("This file is not a PNG picture.");
  // The first chunk's type sits at bytes 12…15 and the width and height at 16…23; input too short
  // or without IHDR there passes on to libpng's own checks.
  if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
    const std::uint64_t w = bigEndian32(bytes.data() + 16), h = bigEndian32(bytes.data() + 20);
    // In 64 bits the product of two 32-bit sides cannot overflow.
    if (w > std::uint64_t(kMaxSurfaceSide) || h > std::uint64_t(kMaxSurfaceSide) ||
        w * h > std::uint64_t(kMaxSurfaceArea))
      return Status::failure("This PNG is " + dims(w, h) +
                             " pixels, larger than a picture can be (at most 30000 pixels a side and "
                             "268,435,456 pixels in all).");
  }
  return {};
}

Status damaged(const char* detail) {
  return Status::failure(std::string("This PNG file is damaged and cannot be opened (") + detail + ").");
}

// Owns the libpng read structures for the length of one decode.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes, bool sixteen) {
    // The job doubles as the error pointer, so decodeError finds its message buffer.
    job_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job_, decodeError, ignoreWarning);
    if (job_.png) job_.info = png_create_info_struct(job_.png);
    job_.data = bytes.data();
    job_.size = bytes.size();
    job_.sixteen = sixteen;
  }
  ~Reader() {
    // The job is zero-initialised, so a failed create leaves null pointers and only what exists is
    // destroyed.
    if (job_.png) png_destroy_read_struct(&job_.png, job_.info ? &job_.info : nullptr, nullptr);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads the header; on success width(), height() and rowBytes() are known.
  Status header(std::size_t bytesPerPixel) {
    if (!job_.png || !job_.info) return Status::failure("There is not enough memory to open this PNG file.");
    if (!decodeHeader(&job_)) return damaged(job_.message);
    // 4 bytes per pixel for 8-bit reads and 8 for 16-bit; 100 px wide at 16 bits must come to 800
    // bytes, since the destination rows have that layout.
    if (job_.rowBytes != std::size_t(job_.width) * bytesPerPixel)
      return Status::failure("This PNG file uses a pixel format that cannot be read.");
    return {};
  }
  int width() const { return int(job_.width); }
  int height() const { return int(job_.height); }
  Status rows(png_bytep* rows) { return decodeRows(&job_, rows) ? Status{} : damaged(job_.message); }

 private:
  DecodeJob job_{};
};

Status noMemoryFor(int w, int h) {
  return Status::failure("There is not enough memory to open a PNG of " + dims(w, h) + " pixels.");
}

// ---- Encoding ---------------------------------------------------------------------------------

struct EncodeJob {
  png_structp png;
  png_infop info;
  Bytes* out;
  // Set by writeBytes so encode can tell running out of memory from other errors.
  bool outOfMemory;
  char message[kMessageSize];
};

void encodeError(png_structp png, png_const_charp text) {
  auto* job = static_cast<EncodeJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, kMessageSize, "%s", text ? text : "unknown error");
  png_longjmp(png, 1);
}

void writeBytes(png_structp png, png_bytep data, std::size_t count) {
  auto* job = static_cast<EncodeJob*>(png_get_io_ptr(png));
  // A failed append raises a libpng error, which jumps back to encodeRows.
  if (!job->out->append(data, count)) {
    job->outOfMemory = true;
    png_error(png, "out of memory");
  }
}

// Output goes straight into a Bytes buffer, so there is nothing to flush.
void flushNothing(png_structp) {}

struct EncodeParams {
  int width;
  int height;
  int depth;
  bool opaque;  // drop the alpha channel from the RGBA rows
  PngLevel level;
};

bool encodeRows(EncodeJob* job, const EncodeParams* p, png_bytep* rows) {
  png_structp png = job->png;
  png_infop info = job->info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, job, writeBytes, flushNothing);
  png_set_IHDR(png, info, png_uint_32(p->width), png_uint_32(p->height), p->depth,
               p->opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (p->level == PngLevel::Fast) {
    // Up: cheap, and on soft painted content about half the size of no filter.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  } else {
    // Level 9 buys about 3 % over 6 on painted layers at five times the time.
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  }
  png_write_info(png, info);
  // The source rows are always RGBA; for an opaque picture the filler call drops the fourth sample
  // as rows are written.
  if (p->opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
  // Native uint16 samples are swapped to PNG's big-endian order on little-endian machines.
  if (p->depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

Result<Bytes> encode(const EncodeParams& params, png_bytep* rows) {
  Bytes out;
  EncodeJob job{};
  job.out = &out;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, encodeError, ignoreWarning);
  if (job.png) job.info = png_create_info_struct(job.png);
  bool done = false;
  if (job.png && job.info) {
    // A first guess at the size saves most regrowing; failing it only means growing later.
    (void)out.reserve(std::size_t(params.width) * params.height / 2 + 1024);
    done = encodeRows(&job, &params, rows);
  }
  // Runs after a jump as well as after success, so the write structures are always released.
  if (job.png) png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);
  if (done) return out;
  // Failing to create the structures counts as running out of memory, as does a failed append.
  if (!job.png || !job.info || job.outOfMemory)
    return Status::failure("There is not enough memory to write a PNG of " + dims(params.width, params.height) +
                           " pixels.");
  return Status::failure(std::string("The PNG could not be written (") + job.message + ").");
}

}  // namespace

Result<Rgba16Image> Rgba16Image::make(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
      std::int64_t{width} * height > kMaxSurfaceArea)
    return Status::failure("The picture is too large: " + dims(std::uint64_t(std::max(width, 0)), std::uint64_t(std::max(height, 0))) +
                           " pixels. Each side can be at most 30000 pixels and the whole at most "
                           "268,435,456 pixels.");
  Rgba16Image image;
  image.width = width;
  image.height = height;
  image.samples = tryAlloc<std::uint16_t>(std::size_t(width) * std::size_t(height) * 4);
  if (!image.samples)
    return Status::failure("There is not enough memory for a picture of " + dims(width, height) + " pixels.");
  return image;
}

Result<Surface> decodePng(std::span<const std::uint8_t> bytes) {
  // An absurd declared size is refused before any libpng structure or surface is made.
  if (Status s = precheck(bytes); !s.ok()) return s;
  Reader reader(bytes, false);
  if (Status s = reader.header(4); !s.ok()) return s;
  const int w = reader.width(), h = reader.height();
  auto made = Surface::make(w, h);
  if (!made.ok()) return made;
  Surface surface = std::move(made).value();
  auto rows = tryAlloc<png_bytep>(std::size_t(h));
  // libpng writes straight into the surface rows, so the row table and write access to all h rows
  // are both needed first.
  if (!rows || !surface.beginWrite(0, h).ok()) return noMemoryFor(w, h);
  for (int y = 0; y < h; ++y) rows[y] = surface.writableRow(y);
  if (Status s = reader.rows(rows.get()); !s.ok()) return s;
  return surface;
}

Result<PngSize> pngSize(std::span<const std::uint8_t> header) {
  if (Status s = precheck(header); !s.ok()) return s;
  // precheck passes input too short to hold IHDR; pngSize needs the full header to read both
  // sides.
  if (header.size() < kPngHeaderBytes || std::memcmp(header.data() + 12, "IHDR", 4) != 0)
    return damaged("it has no header");
  // precheck has kept both sides within the surface limits.
  return PngSize{int(bigEndian32(header.data() + 16)), int(bigEndian32(header.data() + 20))};
}

Result<Rgba16Image> decodePng16(std::span<const std::uint8_t> bytes) {
  if (Status s = precheck(bytes); !s.ok()) return s;
  Reader reader(bytes, true);
  // Four 16-bit samples per pixel.
  if (Status s = reader.header(8); !s.ok()) return s;
  const int w = reader.width(), h = reader.height();
  auto made = Rgba16Image::make(w, h);
  if (!made.ok()) return made;
  Rgba16Image image = std::move(made).value();
  auto rows = tryAlloc<png_bytep>(std::size_t(h));
  if (!rows) return noMemoryFor(w, h);
  // The swap set up in decodeHeader makes the samples land in native byte order.
  for (int y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(image.row(y));
  if (Status s = reader.rows(rows.get()); !s.ok()) return s;
  return image;
}

Result<Bytes> encodePng(const Surface& surface, PngLevel level) {
  const int w = surface.width(), h = surface.height();
  auto rows = tryAlloc<png_bytep>(std::size_t(h));
  if (!rows) return Status::failure("There is not enough memory to write a PNG of " + dims(w, h) + " pixels.");
  bool opaque = true;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = surface.row(y);
    // libpng copies each row before filtering it, so handing it read-only rows is safe.
    rows[y] = const_cast<png_bytep>(row);
    // The loop condition stops the alpha scan once one pixel is not fully opaque; the row table is
    // still filled.
    for (int x = 0; opaque && x < w; ++x) opaque = row[std::size_t(x) * 4 + 3] == 255;
  }
  return encode({w, h, 8, opaque, level}, rows.get());
}

Result<Bytes> encodePng16(const Rgba16Image& image, PngLevel level) {
  const int w = image.width, h = image.height;
  if (w < 1 || h < 1 || !image.samples) return Status::failure("There is no picture to write.");
  auto rows = tryAlloc<png_bytep>(std::size_t(h));
  if (!rows) return Status::failure("There is not enough memory to write a PNG of " + dims(w, h) + " pixels.");
  bool opaque = true;
  for (int y = 0; y < h; ++y) {
    const std::uint16_t* row = image.row(y);
    rows[y] = reinterpret_cast<png_bytep>(const_cast<std::uint16_t*>(row));
    // Opaque here means alpha 65535, full scale for 16 bits.
    for (int x = 0; opaque && x < w; ++x) opaque = row[std::size_t(x) * 4 + 3] == 65535;
  }
  return encode({w, h, 16, opaque, level}, rows.get());
}

Result<Bytes> thumbPng(const Surface& surface, int max) {
  // A max below 1 counts as 1, so the thumbnail always has at least one pixel a side.
  const Fit fit = fitInto(surface.width(), surface.height(), std::max(1, max));
  auto small = scaledCanvas(surface, fit.w, fit.h, "high");
  if (!small.ok()) return Status::failure(small.error());
  // PngLevel::Small takes the slower branch: level 6 with every filter tried.
  return encodePng(small.value(), PngLevel::Small);
}

}  // namespace kindra
