/*
 * Wraps minizip so ZIP archives are built in memory and read from memory instead of files. The
 * writer points minizip's file callbacks at a growing byte buffer. It stores every entry
 * uncompressed, with a fixed date and UTF-8 names, and refuses a duplicate name or anything that
 * would pass its byte limit before writing it; finish hands the buffer over once. The reader walks
 * the central directory once at open and keeps each file entry's sizes, method and minizip
 * position in a name table, leaving folder entries out. Each read then jumps straight to its
 * entry, checks the claimed sizes against the limits and a running total kept per reader, and
 * unpacks it in heap chunks.
 */
#include "files/zip.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "files/room.h"
#include "raster/buffer.h"

namespace kindra {

namespace {

// ---- minizip's file functions over memory ------------------------------------------------------

struct WriteStream {
  // The whole archive so far; pos is minizip's write position, which sits below the end after a
  // seek back, and failed records a write that could not grow the buffer, so callers report memory
  // rather than a bad entry.
  Bytes buf;
  std::uint64_t pos = 0;
  bool failed = false;
};

// Returns opaque, which the writer sets to its WriteStream, so every later callback receives that
// stream; the name is only a label and is ignored.
voidpf ZCALLBACK wOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK wRead(voidpf, voidpf, void*, uLong) { return 0; }
// Bytes up to the current end overwrite, the rest are appended: with 100 bytes held, pos 90 and
// size 20, ten bytes are overwritten and ten appended, leaving 110 bytes and pos 110. Returning 0
// shows minizip a short write.
uLong ZCALLBACK wWrite(voidpf, voidpf stream, const void* src, uLong size) {
  auto* s = static_cast<WriteStream*>(stream);
  const std::uint64_t end = s->buf.size();
  // wSeek never leaves pos past the end; should it be there, the write fails rather than leave a
  // gap of unwritten bytes.
  if (s->pos > end) return s->failed = true, 0;
  // minizip seeks back to fill in each local header's sizes and CRC: overwrite in place first.
  const std::size_t over = std::size_t(std::min<std::uint64_t>(size, end - s->pos));
  if (over > 0) std::memcpy(s->buf.data() + s->pos, src, over);
  if (over < size && !s->buf.append(static_cast<const std::uint8_t*>(src) + over, size - over))
    return s->failed = true, 0;
  s->pos += size;
  return size;
}
ZPOS64_T ZCALLBACK wTell(voidpf, voidpf stream) { return static_cast<WriteStream*>(stream)->pos; }
// Seeks only within what has been written, so the buffer never holds a gap; the set origin counts
// from 0.
long ZCALLBACK wSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<WriteStream*>(stream);
  const std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? s->pos
                             : origin == ZLIB_FILEFUNC_SEEK_END ? s->buf.size()
                                                                : 0;
  if (base + offset > s->buf.size()) return -1;
  s->pos = base + offset;
  return 0;
}
int ZCALLBACK wClose(voidpf, voidpf) { return 0; }
int ZCALLBACK wError(voidpf, voidpf stream) { return static_cast<WriteStream*>(stream)->failed ? 1 : 0; }

// Only a view: the caller's bytes are not copied and must outlive the reader.
struct ReadStream {
  std::span<const std::uint8_t> bytes;
  std::uint64_t pos = 0;
};

voidpf ZCALLBACK rOpen(voidpf opaque, const void*, int) { return opaque; }
// Copies at most what remains; at or past the end it returns 0, which ends minizip's reading.
uLong ZCALLBACK rRead(voidpf, voidpf stream, void* dst, uLong size) {
  auto* s = static_cast<ReadStream*>(stream);
  if (s->pos >= s->bytes.size()) return 0;
  const std::size_t n = std::size_t(std::min<std::uint64_t>(size, s->bytes.size() - s->pos));
  std::memcpy(dst, s->bytes.data() + s->pos, n);
  s->pos += n;
  return uLong(n);
}
uLong ZCALLBACK rWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK rTell(voidpf, voidpf stream) { return static_cast<ReadStream*>(stream)->pos; }
long ZCALLBACK rSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<ReadStream*>(stream);
  const std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? s->pos
                             : origin == ZLIB_FILEFUNC_SEEK_END ? s->bytes.size()
                                                                : 0;
  // Testing offset alone first keeps base + offset from wrapping, since base is at most the size.
  if (offset > s->bytes.size() || base + offset > s->bytes.size()) return -1;
  s->pos = base + offset;
  return 0;
}
int ZCALLBACK rClose(voidpf, voidpf) { return 0; }
int ZCALLBACK rError(voidpf, voidpf) { return 0; }

// Bit 11 of the general-purpose flags: names are UTF-8.
constexpr uLong kUtf8Names = 1u << 11;
// Local header (30) and central record (46) without the name; the end record (22).
constexpr std::uint64_t kLocalHeader = 30, kCentralRecord = 46, kEndRecord = 22;

// Shared texts, so every failure to grow the buffer reads the same whichever step hit it.
constexpr const char* kNoMemoryToWrite = "there is not enough memory to write the archive";
constexpr const char* kNoMemoryToRead = "there is not enough memory to read the archive";
// What one entry of the directory costs to hold: its record, its name (most are short; longer
// ones are rare enough to ride on the slack) and a slot in the lookup table.
constexpr std::size_t kEntryCost = sizeof(ZipReader::Entry) + 160;

}  // namespace

// ---- writer -------------------------------------------------------------------------------------

struct ZipWriter::State {
  WriteStream stream;
  zlib_filefunc64_def io{};
  zipFile zip = nullptr;
  std::uint64_t maxBytes = kZipMaxBytes;
  // Starts at the end record; each add adds its central record and name, so stream.pos + central
  // is the archive's final size if nothing more is added.
  std::uint64_t central = kEndRecord;  // what the central directory will add
  std::unordered_set<std::string> names;
  // Set by finish; afterwards add and finish both fail.
  bool spent = false;
  // Closes an unfinished archive so minizip's state is freed when a writer is dropped before
  // finish.
  ~State() {
    if (zip != nullptr) zipClose(zip, nullptr);
  }
};

ZipWriter::ZipWriter(std::uint64_t maxBytes) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.maxBytes = maxBytes;
  s.io = {wOpen, wRead, wWrite, wTell, wSeek, wClose, wError, &s.stream};
  // On failure zip stays null, and every add and finish then reports that the archive could not be
  // started.
  s.zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &s.io);
}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

// Sizes the buffer once for a known set of entries: each costs a local header and a central
// record, and names are counted twice, once for each. Three entries, 40 name bytes and 1000 data
// bytes on an empty writer: 3 × 76 + 80 + 1000 + 22 = 1330.
Status ZipWriter::reserve(std::size_t entries, std::uint64_t nameBytes, std::uint64_t dataBytes) {
  State& s = *state_;
  const std::uint64_t total =
      s.stream.buf.size() + entries * (kLocalHeader + kCentralRecord) + 2 * nameBytes + dataBytes + kEndRecord;
  if (total > s.maxBytes) return Status::failure("the archive would pass 4 GiB");
  // Checked before the cast, so a total past a 32-bit size_t fails instead of being cut short.
  if (total > SIZE_MAX || !s.stream.buf.reserve(std::size_t(total)))
    return Status::failure("there is not enough memory to write the archive");
  return {};
}

Status ZipWriter::addDirectory(std::string_view name) {
  // A trailing slash is what marks a folder, here and in the reader, which skips such entries.
  if (name.empty() || name.back() != '/') return Status::failure("a folder entry must end in /");
  return add(name, {});
}

Status ZipWriter::addFile(std::string_view name, std::span<const std::uint8_t> data) {
  if (name.empty() || name.back() == '/') return Status::failure("an entry needs a file name");
  return add(name, data);
}

Status ZipWriter::add(std::string_view name, std::span<const std::uint8_t> data) {
  State& s = *state_;
  if (s.zip == nullptr || s.spent) return Status::failure("the archive could not be started");
  // The ZIP name-length field holds 16 bits.
  if (name.size() > 0xFFFF) return Status::failure("an entry name is too long");
  const std::string path(name);
  if (s.names.contains(path)) return Status::failure("the archive would hold \"" + path + "\" twice");
  // Refuse before writing anything that would push an offset or size past 32 bits.
  const std::uint64_t after = s.stream.pos + kLocalHeader + name.size() + data.size();
  if (after + s.central + kCentralRecord + name.size() > s.maxBytes)
    return Status::failure("the archive would pass 4 GiB");
  s.central += kCentralRecord + name.size();

  zip_fileinfo info{};
  info.tmz_date.tm_year = 1980;  // fixed: the same document always gives the same bytes
  info.tmz_date.tm_mday = 1;
  if (name.back() == '/') info.external_fa = 0x10;  // MS-DOS directory attribute
  // Method 0 stores the bytes as they are, so each entry's packed size equals its size, as the
  // reader's check for stored entries expects.
  if (zipOpenNewFileInZip4_64(s.zip, path.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0 /* stored */, 0, 0,
                              -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, kUtf8Names,
                              0) != ZIP_OK)
    return Status::failure(s.stream.failed ? kNoMemoryToWrite : "the archive entry could not be started");
  std::size_t done = 0;
  while (done < data.size()) {
    // The write call takes an unsigned length, so data is fed in pieces of at most 1 GiB.
    const unsigned chunk = unsigned(std::min<std::size_t>(data.size() - done, std::size_t{1} << 30));
    if (zipWriteInFileInZip(s.zip, data.data() + done, chunk) != ZIP_OK) {
      // The half-written entry is closed before returning, and its name is not recorded.
      zipCloseFileInZip(s.zip);
      return Status::failure(s.stream.failed ? kNoMemoryToWrite : "the archive entry could not be written");
    }
    done += chunk;
  }
  if (zipCloseFileInZip(s.zip) != ZIP_OK)
    return Status::failure(s.stream.failed ? kNoMemoryToWrite : "the archive entry could not be written");
  s.names.insert(path);
  return {};
}

// zipClose writes the central directory through wWrite; the buffer is then moved out, so it can be
// taken only once.
Result<Bytes> ZipWriter::finish() {
  State& s = *state_;
  if (s.zip == nullptr || s.spent) return Status::failure("the archive could not be started");
  s.spent = true;
  const int rc = zipClose(s.zip, nullptr);
  s.zip = nullptr;
  // A short write while the directory is written shows as failed, hence the memory message.
  if (rc != ZIP_OK || s.stream.failed) return Status::failure(kNoMemoryToWrite);
  return std::move(s.stream.buf);
}

// ---- reader -------------------------------------------------------------------------------------

struct ZipReader::State {
  ReadStream stream;
  zlib_filefunc64_def io{};
  unzFile zip = nullptr;
  ZipLimits limits;
  // The sum of sizes already granted to reads, counted against limits.maxTotal.
  std::uint64_t readSoFar = 0;
  std::vector<Entry> entries;
  // Name to its index in entries and the minizip position used to jump there.
  std::unordered_map<std::string, std::pair<std::size_t, unz64_file_pos>> where;
  ~State() {
    if (zip != nullptr) unzClose(zip);
  }
};

ZipReader::ZipReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(std::span<const std::uint8_t> bytes, ZipLimits limits) {
  auto s = std::make_unique<State>();
  s->stream.bytes = bytes;
  s->limits = limits;
  s->io = {rOpen, rRead, rWrite, rTell, rSeek, rClose, rError, &s->stream};
  s->zip = unzOpen2_64("memory", &s->io);
  if (s->zip == nullptr) return Status::failure("not a ZIP archive");

  // The directory's own count, checked before anything is kept for it; folders count too, so
  // the limit is a little stricter than its word.
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(s->zip, &global) != UNZ_OK) return Status::failure("the archive's directory is damaged");
  if (global.number_entry > limits.maxEntries) return Status::failure("the archive holds too many entries");
  // Probed first because reserve on standard containers aborts instead of failing; 1000 entries
  // ask for 1000 × kEntryCost bytes.
  if (!roomFor(std::size_t(global.number_entry) * kEntryCost)) return Status::failure(kNoMemoryToRead);
  s->entries.reserve(std::size_t(global.number_entry));
  s->where.reserve(std::size_t(global.number_entry));

  int rc = unzGoToFirstFile(s->zip);
  while (rc == UNZ_OK) {
    unz_file_info64 info{};
    char name[1024];
    if (unzGetCurrentFileInfo64(s->zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return Status::failure("the archive's directory is damaged");
    // A name that fills the 1024-byte buffer would be cut off, so it is refused.
    if (info.size_filename >= sizeof name) return Status::failure("an entry name is too long");
    const std::string path(name, info.size_filename);
    // Folder entries are not kept, so they can be neither looked up nor read.
    if (path.empty() || path.back() != '/') {
      // Bounds the entries actually walked, which can differ from the count the directory claims.
      if (s->entries.size() >= limits.maxEntries) return Status::failure("the archive holds too many entries");
      unz64_file_pos pos{};
      // Kept so a read can jump to the entry without walking the directory again.
      unzGetFilePos64(s->zip, &pos);
      if (!s->where.emplace(path, std::pair{s->entries.size(), pos}).second)
        return Status::failure("the archive holds \"" + path + "\" twice");
      s->entries.push_back({path, info.uncompressed_size, info.compressed_size, int(info.compression_method)});
    }
    rc = unzGoToNextFile(s->zip);
  }
  // The walk must end at the end of the list; any other code means the directory is damaged.
  if (rc != UNZ_END_OF_LIST_OF_FILE) return Status::failure("the archive's directory is damaged");
  return ZipReader(std::move(s));
}

const std::vector<ZipReader::Entry>& ZipReader::entries() const { return state_->entries; }

bool ZipReader::has(std::string_view name) const { return state_->where.contains(std::string(name)); }

Result<Bytes> ZipReader::read(std::string_view name) { return readUpTo(name, UINT64_MAX); }

Result<Bytes> ZipReader::readStart(std::string_view name, std::size_t count) { return readUpTo(name, count); }

// Reads the whole entry when count reaches its size, otherwise only its first count bytes.
Result<Bytes> ZipReader::readUpTo(std::string_view name, std::uint64_t count) {
  State& s = *state_;
  const std::string path(name);
  auto it = s.where.find(path);
  if (it == s.where.end()) return Status::failure("\"" + path + "\" is missing");
  const Entry& e = s.entries[it->second.first];
  if (e.method != 0 && e.method != Z_DEFLATED) return Status::failure("\"" + path + "\" uses an unknown compression");
  // Deflate cannot shrink data more than about 1032 to 1: a larger claim is a lie.
  const bool plausible = e.method == 0 ? e.size == e.packed : e.size <= e.packed * 1032 + 1024;
  if (!plausible) return Status::failure("\"" + path + "\" is damaged (its sizes disagree)");
  const bool whole = count >= e.size;
  const std::uint64_t want = whole ? e.size : count;
  // The remaining budget stays at 0 rather than wrapping; with maxTotal 100 MiB and 90 MiB already
  // read, a 20 MiB want is refused.
  if (want > s.limits.maxEntry || want > s.limits.maxTotal - std::min(s.limits.maxTotal, s.readSoFar))
    return Status::failure("\"" + path + "\" is too large to unpack");

  if (unzGoToFilePos64(s.zip, &it->second.second) != UNZ_OK || unzOpenCurrentFile(s.zip) != UNZ_OK)
    return Status::failure("\"" + path + "\" cannot be read (encrypted or damaged)");
  // The bytes and a reading chunk, both on the heap: 64 KiB is too much for the page's stack,
  // which is small and shared by every call below this one.
  constexpr std::size_t kChunk = 65536;
  Bytes out;
  auto chunk = tryAlloc<std::uint8_t>(kChunk);
  if (!chunk || !out.reserve(std::size_t(want) + 1)) {
    unzCloseCurrentFile(s.zip);
    return Status::failure("there is not enough memory to unpack \"" + path + "\"");
  }
  // Charged before reading, so a read that then fails still counts against the total.
  s.readSoFar += want;
  // A whole read runs until minizip returns 0, so the end is reached and the checksum tested; a
  // partial read stops at want and gets no checksum test.
  while (out.size() < want || whole) {
    const unsigned ask = unsigned(std::min<std::uint64_t>(kChunk, whole ? kChunk : want - out.size()));
    const int n = unzReadCurrentFile(s.zip, chunk.get(), ask);
    if (n < 0) {
      unzCloseCurrentFile(s.zip);
      return Status::failure("\"" + path + "\" is damaged");
    }
    if (n == 0) break;
    // minizip stops at the declared size; more would mean the directory lied.
    if (out.size() + std::size_t(n) > want || !out.append(chunk.get(), std::size_t(n))) {
      unzCloseCurrentFile(s.zip);
      return Status::failure("\"" + path + "\" is damaged");
    }
  }
  // minizip tests the checksum only once the whole entry has been read.
  const int closed = unzCloseCurrentFile(s.zip);
  if (closed == UNZ_CRCERROR) return Status::failure("\"" + path + "\" is damaged (bad checksum)");
  // A size short of want means the entry ended before the size its directory claimed.
  if (closed != UNZ_OK || out.size() != want) return Status::failure("\"" + path + "\" is damaged");
  return out;
}

}  // namespace kindra
