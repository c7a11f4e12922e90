#pragma once
// ZIP archives in memory, through minizip (zlib's own ZIP code) over a byte buffer, so the native
// and WebAssembly builds share one codec. The writer stores entries uncompressed, refuses to grow
// past 4 GiB rather than wrap its offsets, and refuses a name it already holds (our reader, like
// others, rejects such archives, and a file we write must always open); the reader accepts stored
// and deflated entries and bounds everything it inflates, so a hostile archive gives an error
// text, never a crash. Every buffer sized by an archive's contents is a checked allocation.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "raster/result.h"

namespace kindra {

// Classic ZIP offsets and sizes are 32-bit.
inline constexpr std::uint64_t kZipMaxBytes = 0xFFFFFFFFull;

class ZipWriter {
 public:
  // `maxBytes` bounds the whole archive (lowered by tests).
  explicit ZipWriter(std::uint64_t maxBytes = kZipMaxBytes);
  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();

  // Makes room up front for the whole archive: `entries` entries whose names and data add up to
  // the given byte counts. An archive too large for memory is then refused before the first
  // entry, and the buffer never regrows (which would need the old and new copies at once).
  Status reserve(std::size_t entries, std::uint64_t nameBytes, std::uint64_t dataBytes);
  // A folder entry ("px/"); the name must end in "/".
  Status addDirectory(std::string_view name);
  // A file entry, stored uncompressed.
  Status addFile(std::string_view name, std::span<const std::uint8_t> data);
  // Writes the central directory and hands over the archive. The writer is spent afterwards.
  Result<Bytes> finish();

 private:
  struct State;
  Status add(std::string_view name, std::span<const std::uint8_t> data);
  std::unique_ptr<State> state_;
};

// What the reader allows itself to inflate.
struct ZipLimits {
  std::uint64_t maxEntry = std::uint64_t{1} << 30;  // one entry's inflated size
  std::uint64_t maxTotal = std::uint64_t{3} << 30;  // everything read from one archive
  std::size_t maxEntries = 100000;
};

class ZipReader {
 public:
  // Reads the central directory of `bytes`, which must outlive the reader.
  static Result<ZipReader> open(std::span<const std::uint8_t> bytes, ZipLimits limits = {});
  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ~ZipReader();

  struct Entry {
    std::string name;
    std::uint64_t size = 0;    // inflated, as declared
    std::uint64_t packed = 0;  // as stored
    int method = 0;            // 0 stored, 8 deflated
  };
  // File entries in archive order; folder entries are left out.
  const std::vector<Entry>& entries() const;
  bool has(std::string_view name) const;
  // The entry's bytes, checked against its CRC and the limits. A missing entry is an error.
  Result<Bytes> read(std::string_view name);
  // Only the first `count` bytes (the whole entry when it is shorter), for a look at the start of
  // a large entry without inflating all of it. The checksum needs the whole entry, so a shorter
  // part is not checked against it.
  Result<Bytes> readStart(std::string_view name, std::size_t count);

 private:
  struct State;
  explicit ZipReader(std::unique_ptr<State> state);
  Result<Bytes> readUpTo(std::string_view name, std::uint64_t count);
  std::unique_ptr<State> state_;
};

}  // namespace kindra
